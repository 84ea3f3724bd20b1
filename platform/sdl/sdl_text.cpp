#include "text.h"

#include <SDL_ttf.h>

#include <cstdio>
#include <set>
#include <string>

#include "application.h"
#include "face_cache.h"
#include "font_lookup.h"
#include "text_blend.h"

namespace {

TFaceCache<TTF_Font*> faces;
std::set<std::string> reported;  // under the cache's lock, as Open runs there

// Opens the face for a font; reports a font that cannot be had once.
TTF_Font* Open(const TFont& font) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    TFontFile file = FindFontFile(font.Name, font.Height, font.Bold);
    TTF_Font* face = nullptr;
    if (!file.Path.empty()) face = TTF_OpenFontIndex(file.Path.c_str(), font.Height, file.Index);
    if (face && font.Bold && !file.Bold) TTF_SetFontStyle(face, TTF_STYLE_BOLD);
    if (!face && reported.insert(font.Name).second) {
        std::fprintf(stderr, "%s: no font can be found for \"%s\" (%s); its text will not show\n",
                     ProgramName().c_str(), font.Name.c_str(),
                     file.Path.empty() ? "the desktop offers none" : TTF_GetError());
    }
    return face;
}

TTF_Font* Face(const TFont& font) { return faces.Get(font, Open); }

}  // namespace

TTextSize MeasureText(const TFont& font, const std::string& text) {
    TTF_Font* face = Face(font);
    if (!face) return {};
    TTextSize size;
    size.Height = TTF_FontHeight(face);
    if (!text.empty()) TTF_SizeUTF8(face, text.c_str(), &size.Width, nullptr);
    return size;
}

void DrawText(TCanvas& canvas, const TFont& font, int x, int y, const std::string& text) {
    TTF_Font* face = Face(font);
    if (!face || text.empty()) return;
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(face, text.c_str(), white);
    if (!glyphs) return;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(glyphs);
    if (!argb) return;
    const auto* pixels = static_cast<const std::uint8_t*>(argb->pixels);
    BlendCoverage(canvas, x, y, argb->w, argb->h, font.Color, [&](int col, int row) {
        return int(reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(row) * argb->pitch)[col] >> 24);
    });
    SDL_FreeSurface(argb);
}

void CloseFonts() {
    faces.CloseAll(TTF_CloseFont);
    // fontconfig's own caches stay: other libraries in the process (a
    // Wayland desktop's window decorations) may still hold them, and
    // tearing them down under those aborts the program at exit.
}
