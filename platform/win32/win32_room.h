// The room the scene is shown in through GDI: a bitmap the size of the
// window's client area (device pixels), kept so that Windows' repaints
// need nothing of the game. What goes into it is the scene view's work
// (scene_view.h); this only makes the room and sends its rectangles to
// the window.
#pragma once
#include "win32.h"

#include <vector>

#include "scene_view.h"

class TGdiRoom {
public:
    TGdiRoom() = default;
    ~TGdiRoom() { Forget(); }
    TGdiRoom(const TGdiRoom&) = delete;
    TGdiRoom& operator=(const TGdiRoom&) = delete;

    // A room of this size, its pixels not yet painted. An empty size (a
    // minimised window), or one Windows cannot give, leaves no room.
    void Make(int width, int height);
    void Forget();
    // The room's pixels, empty (no pixels, 0 x 0) when there is none.
    TRoom Pixels() const { return {bits_, width_, width_, height_, TPixelOrder::Xrgb}; }
    // These rectangles of the room to the window's `dc`.
    void Send(HDC dc, const std::vector<TRect>& rects) const;
    // The whole room again.
    void SendAll(HDC dc) const { Send(dc, {{0, 0, width_, height_}}); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    TColor* bits_ = nullptr;  // the room, top row first
    int width_ = 0, height_ = 0;
};
