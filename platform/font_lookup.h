// Where the face for a font lives: the system's font lookup, one small
// file per system (linux/font_lookup_fontconfig.cpp), chosen by the build.
#pragma once
#include <string>

struct TFontFile {
    std::string Path;  // empty: the system offers no face at all
    int Index = 0;     // the face's number within the file
    bool Bold = false;  // the face itself is bold (else bold is drawn over it)
};

// The face the desktop would use for a family at a pixel height and
// weight; a missing family gets the desktop's fallback.
TFontFile FindFontFile(const std::string& family, int height, bool bold);
