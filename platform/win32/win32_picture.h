// The scene in the window through GDI: the picture last shown kept in a
// bitmap of the surface's own layout, for repainting the window when
// Windows asks, each scene pixel shown as a whole block of the scale.
#pragma once
#include "win32.h"

#include <vector>

#include "surface.h"

class TGdiPicture {
public:
    TGdiPicture() = default;
    ~TGdiPicture() { Forget(); }
    TGdiPicture(const TGdiPicture&) = delete;
    TGdiPicture& operator=(const TGdiPicture&) = delete;

    // Takes the whole surface.
    void Make(const TSurface& surface);
    void Forget();
    // Copies the changed parts of the surface and shows them in `dc`.
    void Show(HDC dc, const TSurface& surface, const std::vector<TRect>& changed, int scale);
    // The whole window again, from the picture; beyond the scene (a larger
    // window), the window's colour.
    void Repaint(HDC dc, const RECT& client, TColor color, int scale);

private:
    void ShowScaled(HDC dc, int left, int top, int width, int height, int scale);

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    TColor* bits_ = nullptr;
    int width_ = 0, height_ = 0;
};
