#include "win32_picture.h"

#include <algorithm>

void TGdiPicture::Make(const TSurface& surface) {
    Forget();
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = surface.Width();
    info.bmiHeader.biHeight = -surface.Height();  // top row first, as the surface
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, the surface's own layout
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<TColor*>(bits);
    if (!bitmap_ || !bits_) {
        bits_ = nullptr;
        return;
    }
    SelectObject(dc_, bitmap_);
    width_ = surface.Width();
    height_ = surface.Height();
    for (int y = 0; y < height_; ++y)
        std::copy(surface.Row(y), surface.Row(y) + width_, bits_ + std::size_t(y) * width_);
}

void TGdiPicture::Forget() {
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
}

void TGdiPicture::Show(HDC dc, const TSurface& surface, const std::vector<TRect>& changed, int scale) {
    if (!bits_ || width_ != surface.Width() || height_ != surface.Height()) Make(surface);
    if (!bits_) return;
    for (const TRect& r : changed) {
        TRect area = r.Intersect(surface.Bounds());
        if (area.Empty()) continue;
        for (int y = area.Top; y < area.Bottom; ++y)
            std::copy(surface.Row(y) + area.Left, surface.Row(y) + area.Right,
                      bits_ + std::size_t(y) * width_ + area.Left);
        ShowScaled(dc, area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top, scale);
    }
}

void TGdiPicture::Repaint(HDC dc, const RECT& client, TColor color, int scale) {
    if (bits_) ShowScaled(dc, 0, 0, width_, height_, scale);
    HBRUSH face = CreateSolidBrush(COLORREF(RedOf(color) | (GreenOf(color) << 8) | (BlueOf(color) << 16)));
    int sceneRight = width_ * scale, sceneBottom = height_ * scale;
    RECT right{sceneRight, 0, client.right, client.bottom}, below{0, sceneBottom, sceneRight, client.bottom};
    FillRect(dc, &right, face);
    FillRect(dc, &below, face);
    DeleteObject(face);
}

// The scene's pixels in (left, top, width, height), each a scale x scale
// block in the window.
void TGdiPicture::ShowScaled(HDC dc, int left, int top, int width, int height, int scale) {
    if (scale == 1) {
        BitBlt(dc, left, top, width, height, dc_, left, top, SRCCOPY);
        return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);  // nearest pixel: whole blocks, no blur
    StretchBlt(dc, left * scale, top * scale, width * scale, height * scale, dc_, left, top, width, height, SRCCOPY);
}
