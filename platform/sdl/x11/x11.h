// What the SDL desktop backend asks of X11 below SDL. With X11 in the build
// (KELVARO_X11, the default) x11_connection.cpp and x11_sleep.cpp do it
// with Xlib; without, x11_off.cpp answers "not on X11" throughout and takes
// the density from SDL, and the backend sleeps in SDL's own wait. The X
// headers stay in those files: their macros (None, Expose, ...) clash with
// ordinary names elsewhere.
#pragma once
#include <cstdint>
#include <memory>

#include "clock.h"

struct SDL_Window;
struct SDL_SysWMmsg;
struct SDL_Rect;

// The display's density in dots per inch, 0 when it does not say.
double DisplayDpi(SDL_Window* window);

// The X connection (a Display*) and the X window under an SDL window: the
// one place that asks SDL for them. Both null when the window is not on X11.
struct TX11Handles {
    void* display = nullptr;
    unsigned long window = 0;
};
TX11Handles X11HandlesOf(SDL_Window* window);
// Waits until the server has answered everything asked so far.
void X11Sync(void* display);
// The X window under an SDL window, or 0 when it is not on X11. Errors about
// such windows once they are destroyed from outside are forgiven.
unsigned long X11WindowOf(SDL_Window* window);
// The window an X event says was destroyed, or 0.
unsigned long X11DestroyedWindow(const SDL_SysWMmsg& message);
// Whether an X event says the window manager changed the window's state
// (_NET_WM_STATE); `fullscreen` then tells whether it is fullscreen now.
bool X11StateChanged(const SDL_SysWMmsg& message, unsigned long window, bool& fullscreen);

// Whether an X event says `window` lost the keyboard. SDL lets go of the
// keys held there before it says so itself, as key-ups in that window.
bool X11KeyboardLeft(const SDL_SysWMmsg& message, unsigned long window);

// The keys the X server has down, followed through its events: a press of
// a key already down is the server's repeat. SDL, which lets go of the keys
// held when the keyboard goes away, takes such a repeat for a fresh press:
// a key held while the keyboard goes to another window and back, or held
// down there and brought in.
class TX11KeysDown {
public:
    // Follows one event; true when it is a press the server repeats.
    bool Repeats(const SDL_SysWMmsg& message);

private:
    bool down_[256] = {};  // by X keycode
};

// The UI thread's sleep on the X connection itself: one exact wait per
// step (SDL's wait counts whole milliseconds), woken from a worker by one
// write instead of a message through the X server, and watching the
// timers' alarms (clock.h, TAlarm) and the end signals too.
class TX11Sleep {
public:
    virtual ~TX11Sleep() = default;

    // UI thread, when the game window has opened: sleeps on its X
    // connection from now on; false when the window is not on X11.
    virtual bool Attach(SDL_Window* window) = 0;
    // UI thread, when the game window closes: back to not sleeping here.
    virtual void Detach() = 0;
    // Any thread: the sleep is on the X connection.
    virtual bool Attached() const = 0;

    // UI thread: events Xlib has already read off the connection and not
    // yet handed out; the connection's descriptor no longer shows them.
    virtual bool EventsQueued() = 0;
    // UI thread: sleeps until the connection has something, Wake is
    // called, an alarm rings, an end signal comes, or `left` microseconds
    // pass (kNever: no limit). True when the connection has something.
    virtual bool Sleep(TMicros left) = 0;
    // Any thread, while attached: ends the sleep, or the next one.
    virtual void Wake() = 0;
    // Any thread: an alarm the sleep watches; null when not attached.
    virtual std::unique_ptr<TAlarm> MakeAlarm() = 0;
};

// Null when the build has no X11, or the system gives no descriptors.
std::unique_ptr<TX11Sleep> MakeX11Sleep();

// The game window's pixels sent straight through Xlib. SDL's own way waits
// for the server's answer at every present (a round trip, one more sleep
// and wake of the UI thread a frame); this way only flushes: the pixels go
// through shared memory the server has not yet read (a ring, waited on
// once a lap), or into the request itself on a remote display.
class TX11Picture {
public:
    virtual ~TX11Picture() = default;
    // UI thread: sends these rectangles of a picture (pixels 0x00RRGGBB,
    // `pitch` bytes a row) whose top-left lies at (left, top) of the
    // window, the whole picture when `count` is 0, and returns without
    // waiting; the picture may be changed again at once.
    virtual void Show(const std::uint32_t* pixels, int width, int height, int pitch, int left, int top,
                      const SDL_Rect* rects, int count) = 0;
    // UI thread: paints this rectangle of the window black.
    virtual void Black(const SDL_Rect& r) = 0;
};

// Null unless the window is on X11 and its pixels are 0x00RRGGBB in 32 bits
// (the usual depth-24 screen): elsewhere SDL converts the pixels itself.
std::unique_ptr<TX11Picture> MakeX11Picture(SDL_Window* window);
