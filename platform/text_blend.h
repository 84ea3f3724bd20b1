// What each system's text file (sdl/sdl_text.cpp, win32/text_gdi.cpp)
// shares besides its cache of open faces (face_cache.h): the laying of the
// letters its font engine rendered onto the surface, so the blending is
// the same everywhere.
#pragma once
#include "canvas.h"

// Blends `color` over the canvas in the box (x, y, width, height), within the
// canvas's clip; `coverage(col, row)` says how much of the colour covers
// that pixel of the box, from 0 (none) to 255 (all).
template <class Coverage>
void BlendCoverage(TCanvas& canvas, int x, int y, int width, int height, TColor color, Coverage coverage) {
    TSurface& target = canvas.Surface();
    TRect area = TRect{x, y, x + width, y + height}.Intersect(canvas.Clip());
    if (area.Empty()) return;
    for (int ty = area.Top; ty < area.Bottom; ++ty) {
        TColor* dst = target.Row(ty);
        for (int tx = area.Left; tx < area.Right; ++tx) {
            int a = coverage(tx - x, ty - y);
            if (a == 0) continue;
            TColor under = dst[tx];
            auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            dst[tx] = RGB(mix(RedOf(color), RedOf(under)), mix(GreenOf(color), GreenOf(under)),
                          mix(BlueOf(color), BlueOf(under)));
        }
    }
    target.MarkChanged(area);
}
