// Text in the fonts the system offers, each system drawing it its own way:
// on Linux fontconfig picks the face (font_lookup.h) and SDL_ttf draws it
// (sdl/sdl_text.cpp), on Windows GDI (win32/text_gdi.cpp), in the browser
// the canvas's own text (web/web_text.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = 11;  // pixels from the top of the tallest letters to the bottom of the lowest
    bool Bold = false;
    TColor Color = clWindowText;
};

// The size a caption takes in a font: its advance and the font's line height.
struct TTextSize {
    int Width = 0, Height = 0;
};

TTextSize MeasureText(const TFont& font, const std::string& text);

// Draws text with its top-left corner at (x, y), blending the font colour
// over what lies beneath, within the canvas's clip.
void DrawText(TCanvas& canvas, const TFont& font, int x, int y, const std::string& text);

// Closes every open face; the next use opens them again.
void CloseFonts();
