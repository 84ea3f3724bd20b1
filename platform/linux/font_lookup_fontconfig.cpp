// The font lookup on Linux desktops: fontconfig, as every other program there.
#include <fontconfig/fontconfig.h>

#include "font_lookup.h"

TFontFile FindFontFile(const std::string& family, int height, bool bold) {
    TFontFile out;
    // Failure leaves the result in its default state, as does finding no match.
    if (!FcInit()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, height);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must precede the match: the first applies the configuration's rules, such
    // as family aliases, and the second fills in what the pattern still leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        int weight = FC_WEIGHT_REGULAR;
        // The string belongs to the match, so it is taken before FcPatternDestroy.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            out.Path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.Index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        // Tells what was found, not what was asked: a request for bold may yield a regular face.
        out.Bold = weight >= FC_WEIGHT_DEMIBOLD;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return out;
}
