/*
 * Holds the scaled scene in a 32-bit DIB section as large as the window's client area and copies
 * it to the window with BitBlt. Fit has to make that bitmap first: while bits_ is null, Show and
 * Repaint do nothing and ToScene returns false. Show repaints and copies just the changed
 * rectangles, but when the scene's size differs from the one last fitted it fits and copies the
 * whole room.
 */
#include "win32_picture.h"

void TGdiPicture::Fit(const TSurface& scene, int roomWidth, int roomHeight) {
    if (roomWidth != width_ || roomHeight != height_ || !bits_) {
        Forget();
        // Forget has already zeroed the size and bits_, so after an empty room or a failed bitmap
        // the next Fit tries again.
        if (roomWidth <= 0 || roomHeight <= 0 || !MakeBitmap(roomWidth, roomHeight)) return;
    }
    sceneWidth_ = scene.Width();
    sceneHeight_ = scene.Height();
    scaler_.SetFit(sceneWidth_, sceneHeight_, width_, height_, FitScene(sceneWidth_, sceneHeight_, width_, height_));
    scaler_.Paint(scene, {0, 0, width_, height_}, bits_, width_);
}

bool TGdiPicture::MakeBitmap(int width, int height) {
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
        return false;
    }
    SelectObject(dc_, bitmap_);
    bits_ = static_cast<TColor*>(bits);
    width_ = width;
    height_ = height;
    return true;
}

void TGdiPicture::Forget() {
    // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

void TGdiPicture::Show(HDC dc, const TSurface& scene, const std::vector<TRect>& changed) {
    if (!bits_) return;
    if (scene.Width() != sceneWidth_ || scene.Height() != sceneHeight_) {
        Fit(scene, width_, height_);
        Repaint(dc);
        return;
    }
    for (const TRect& r : changed) {
        // The rectangle is clipped to the scene before it is scaled, and what comes out empty is
        // skipped.
        TRect room = scaler_.RoomRect(r.Intersect(scene.Bounds()));
        if (room.Empty()) continue;
        scaler_.Paint(scene, room, bits_, width_);
        BitBlt(dc, room.Left, room.Top, room.Right - room.Left, room.Bottom - room.Top, dc_, room.Left, room.Top,
               SRCCOPY);
    }
}

void TGdiPicture::Repaint(HDC dc) {
    if (bits_) BitBlt(dc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

bool TGdiPicture::ToScene(int x, int y, int& sceneX, int& sceneY) const {
    return bits_ && scaler_.Fit().ToScene(x, y, sceneWidth_, sceneHeight_, sceneX, sceneY);
}
