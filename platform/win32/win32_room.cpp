/*
 * Keeps a picture in a memory bitmap: Make replaces it at a given size, Send copies parts of it to
 * a device context, and Forget frees it.
 */
#include "win32_room.h"

void TGdiRoom::Make(int width, int height) {
    Forget();
    // The old bitmap is already gone here, so an empty size leaves none.
    if (width <= 0 || height <= 0) return;
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as the surface
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, the surface's own layout
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap_ || !bits) {
        Forget();
        return;
    }
    SelectObject(dc_, bitmap_);
    // Set only once everything has succeeded, so a non-null bits_ tells Send that dc_ holds the
    // bitmap.
    bits_ = static_cast<TColor*>(bits);
    width_ = width;
    height_ = height;
}

void TGdiRoom::Forget() {
    // The context goes first: GDI does not delete a bitmap still selected into one.
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

void TGdiRoom::Send(HDC dc, const std::vector<TRect>& rects) const {
    if (!bits_) return;
    // Right and Bottom are exclusive: Left 10 and Right 14 copy four columns, 10 to 13.
    for (const TRect& r : rects)
        BitBlt(dc, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, dc_, r.Left, r.Top, SRCCOPY);
}
