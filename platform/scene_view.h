// The scene shown in a backend's room of pixels: the one piece that fits
// the game's picture to a window, a screen or a page, paints it there and
// maps a click back.
//
// A backend only gets a room (its pixels, pitch, size and byte order),
// hands it here, and sends the room rectangles it is told to the screen,
// as SDL's drivers offer a framebuffer and "update these rectangles". The
// view owns the fit (scene_scale.h: crisp blocks or smooth, centred, black
// around), refits when the room or the scene changes size, paints the
// whole room or only what changed, and clips.
//
// A backend with several buffers (Wayland) asks for the room rectangles
// of a change (RoomRects) and has each buffer's stale ones painted into
// it when it is next used (PaintRoom); one with a single room calls Show.
#pragma once
#include <memory>
#include <vector>

#include "surface.h"

class TSceneScaler;

// How a room keeps a pixel in its 32 bits.
enum class TPixelOrder {
    Xrgb,  // 0x00RRGGBB words, as the scene itself (X11, Wayland's XRGB8888, GDI)
    Rgba,  // bytes red, green, blue, alpha in memory (little-endian), alpha opaque: a canvas's
};

// A backend's pixels: `Width` x `Height`, `Pitch` pixels a row, the
// top-left at Pixels[0].
struct TRoom {
    TColor* Pixels = nullptr;
    int Pitch = 0;
    int Width = 0, Height = 0;
    TPixelOrder Order = TPixelOrder::Xrgb;
};

// A scene pixel; {-1, -1} stands for "off the scene".
struct TScenePoint {
    int X = -1, Y = -1;
    bool operator==(const TScenePoint&) const = default;
};

class TSceneView {
public:
    TSceneView();
    ~TSceneView();
    TSceneView(const TSceneView&) = delete;
    TSceneView& operator=(const TSceneView&) = delete;

    // The scene and the room it is shown in, as they are now; true when
    // that is new (or the first), and the whole room is to be painted.
    bool Fit(const TSurface& scene, int roomWidth, int roomHeight);

    // The room rectangles that show these changed scene rectangles,
    // clipped to the scene and the room.
    std::vector<TRect> RoomRects(const std::vector<TRect>& changed) const;

    // Paints these rectangles of `room` from `scene` (clipped to the
    // room): the scene where the fit puts it, black around it.
    void PaintRoom(const TSurface& scene, const std::vector<TRect>& rects, const TRoom& room) const;

    // For a backend with one room: fits it, paints what changed (all of
    // it after a refit) and returns the rectangles to send to the screen.
    std::vector<TRect> Show(const TSurface& scene, const std::vector<TRect>& changed, const TRoom& room);
    // The whole room painted again from the scene as it stands (after a
    // resize, before the game's repaint comes).
    void ShowAll(const TSurface& scene, const TRoom& room);

    // The scene pixel under a room pixel (a click, a tap): off the scene,
    // or before anything was fitted, it lands nowhere.
    TScenePoint ToScene(int roomX, int roomY) const;

    // Where the scene lies in the room (empty before a fit).
    TRect SceneInRoom() const;

private:
    std::unique_ptr<TSceneScaler> scaler_;
    bool fitted_ = false;
    int sceneWidth_ = 0, sceneHeight_ = 0, roomWidth_ = 0, roomHeight_ = 0;
};

// The rooms to ask for, largest first, when a window's pixels may not all
// be had (a memory limit, a window of 8000 x 8000): the window's own size,
// then the same shape at 3/4 of the last each time, down to the scene's
// size; the last fits within the scene and the window both. A backend
// shows the room it gets centred in the window, black around it.
std::vector<TSize> RoomsToTry(int windowWidth, int windowHeight, int sceneWidth, int sceneHeight);
