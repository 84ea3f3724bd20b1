// The scene in the window through GDI: the room (the window's client area,
// in device pixels) kept as a bitmap of its own size, painted from the
// scene by the one scaling rule (scene_scale.h), so that Windows' repaints
// need nothing of the game.
#pragma once
#include "win32.h"

#include <vector>

#include "scene_scale.h"
#include "surface.h"

class TGdiPicture {
public:
    TGdiPicture() = default;
    ~TGdiPicture() { Forget(); }
    TGdiPicture(const TGdiPicture&) = delete;
    TGdiPicture& operator=(const TGdiPicture&) = delete;

    // A room of this size: the scene fitted to it anew and painted whole.
    // An empty room (a minimised window) keeps no picture.
    void Fit(const TSurface& scene, int roomWidth, int roomHeight);
    void Forget();
    // Paints the changed parts of the scene into the room and shows them in `dc`.
    void Show(HDC dc, const TSurface& scene, const std::vector<TRect>& changed);
    // The whole room again, from the picture.
    void Repaint(HDC dc);
    // The scene pixel under a room pixel; false off the scene.
    bool ToScene(int x, int y, int& sceneX, int& sceneY) const;
    int RoomWidth() const { return width_; }
    int RoomHeight() const { return height_; }

private:
    bool MakeBitmap(int width, int height);

    TSceneScaler scaler_;
    int sceneWidth_ = 0, sceneHeight_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    TColor* bits_ = nullptr;  // the room, top row first
    int width_ = 0, height_ = 0;
};
