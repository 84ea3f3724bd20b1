#include "text.h"
#include "text_blend.h"

#include "font_lookup.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace {

// Text is drawn on the UI thread only; the lock keeps the caches honest anyway.
std::mutex faces_mutex;
std::map<TFaceKey, TTF_Font*> faces;
std::set<std::string> reported;

// Opens the face for a font once; reports a font that cannot be had once.
TTF_Font* Face(const TFont& font) {
    std::lock_guard lock(faces_mutex);
    TFaceKey key{font.Name, font.Height, font.Bold};
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    TFontFile file = FindFontFile(font.Name, font.Height, font.Bold);
    TTF_Font* face = nullptr;
    if (!file.Path.empty()) face = TTF_OpenFontIndex(file.Path.c_str(), font.Height, file.Index);
    if (face && font.Bold && !file.Bold) TTF_SetFontStyle(face, TTF_STYLE_BOLD);
    if (!face && reported.insert(font.Name).second) {
        std::fprintf(stderr, "kelvaro: no font can be found for \"%s\" (%s); its text will not show\n",
                     font.Name.c_str(), file.Path.empty() ? "the desktop offers none" : TTF_GetError());
    }
    faces[key] = face;
    return face;
}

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
    std::lock_guard lock(faces_mutex);
    for (auto& [key, face] : faces)
        if (face) TTF_CloseFont(face);
    faces.clear();
    // fontconfig's own caches stay: other libraries in the process (a
    // Wayland desktop's window decorations) may still hold them, and
    // tearing them down under those aborts the program at exit.
}
