// What the SDL desktop backend asks of native Wayland below SDL. With
// Wayland in the build (KELVARO_WAYLAND, the default) wayland_picture.cpp
// does it with libwayland-client; without, wayland_off.cpp answers "not on
// Wayland" throughout and the game window goes through SDL's texture
// framebuffer, which on Wayland means GL.
#pragma once
#include <cstdint>
#include <memory>

struct SDL_Window;
struct SDL_Rect;

// The game window's pixels shown through shared memory (wl_shm), never
// through GL. Changed rectangles only, at most one commit per display frame:
// what changes while the compositor has not yet drawn the last commit waits
// for its frame callback and goes out with it. Buffers in the
// compositor's hands are never written; a new one is made only when the
// two or three there are all busy.
class TWaylandPicture {
public:
    virtual ~TWaylandPicture() = default;
    // UI thread: these rectangles of a picture of the window's size in
    // buffer pixels (0x00RRGGBB, `pitch` bytes a row; the whole picture
    // when `count` is 0) are to be shown. The picture must stay as it is
    // until the next call or until the picture is destroyed: a frame held
    // back is taken from it when the compositor is ready.
    virtual void Show(const std::uint32_t* pixels, int width, int height, int pitch, const SDL_Rect* rects,
                      int count) = 0;
};

// SDL_CreateWindow flags for a window shown through TWaylandPicture: SDL
// then reports the window's size in buffer pixels beside its size in points
// and keeps the compositor's scale. 0 without Wayland in the build.
std::uint32_t WaylandWindowFlags();

// Null unless the window is on native Wayland and the compositor offers
// shared-memory buffers of 0x00RRGGBB pixels.
std::unique_ptr<TWaylandPicture> MakeWaylandPicture(SDL_Window* window);

// The compositor's connection under a native Wayland window, for the UI
// thread's sleep on it (x11/x11.h, TX11Sleep); fd -1 elsewhere.
struct TWaylandConnection {
    void* display = nullptr;  // the wl_display
    int fd = -1;
};
TWaylandConnection WaylandConnectionOf(SDL_Window* window);
// UI thread, before the sleep: sends what SDL and we have queued to go out,
// and tells whether events already read off the connection wait in SDL's
// queue, where the descriptor no longer shows them.
bool WaylandEventsQueued(void* display);

// The window is on native Wayland and the compositor's connection has
// failed: the compositor has gone away (or ended our connection).
bool WaylandConnectionLost(SDL_Window* window);
