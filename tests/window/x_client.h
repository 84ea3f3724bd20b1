// The tests' own connection to the X display: finding the game's windows,
// reading their pixels, giving them the keyboard and asking them to close.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"

namespace window_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Part of a window's client area as it was at one moment. Coordinates are
// the client area's own; only the part that lies on the screen is kept.
class Screenshot {
public:
    Screenshot(int left, int top, int width, int height) : left_(left), top_(top), width_(width), height_(height),
                                                           pixels_(std::size_t(width) * height) {}
    bool Contains(int x, int y) const {
        return x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_;
    }
    Rgb At(int x, int y) const { return pixels_[std::size_t(y - top_) * width_ + (x - left_)]; }
    Rgb& Set(int x, int y) { return pixels_[std::size_t(y - top_) * width_ + (x - left_)]; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return left_ + width_; }
    int Bottom() const { return top_ + height_; }

private:
    int left_, top_, width_, height_;
    std::vector<Rgb> pixels_;
};

struct WindowGeometry {
    int rootX = 0, rootY = 0;  // the client area's top-left corner on the screen
    int width = 0, height = 0;
};

class XClient {
public:
    // Connects to the named display, by default the one DISPLAY names;
    // nothing if that fails.
    static std::unique_ptr<XClient> Connect(const char* name = nullptr);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    int ScreenWidth() const;
    int ScreenHeight() const;
    // The whole screen, as a window: what Grab reads there is what shows.
    Window Root() const;

    // The mapped windows of process `pid` with this caption, at any depth
    // (a window manager, if there is one, puts them inside frames).
    std::vector<Window> FindWindows(pid_t pid, const std::string& caption);
    // Waits for one of them that is not in `known`; gives up at the deadline
    // or when `stillHoping` says so.
    std::optional<Window> WaitForNewWindow(pid_t pid, const std::string& caption, const std::vector<Window>& known,
                                           Clock::time_point deadline, const std::function<bool()>& stillHoping);

    std::string Caption(Window w);
    // The windows right below the root with this name: _NET_WM_NAME, which
    // some programs set alone, or WM_NAME.
    std::vector<Window> TopLevelsNamed(const std::string& name);
    std::optional<WindowGeometry> Geometry(Window w);
    // A window property of 32-bit items (CARDINAL, ATOM, ...); empty when unset.
    std::vector<long> Property(Window w, const char* name);
    std::string AtomName(long atom);
    // The window a dialog belongs to (WM_TRANSIENT_FOR), 0 when none.
    Window TransientFor(Window w);

    // Whether the window asks for WM_DELETE_WINDOW, the window manager's polite close.
    bool TakesDeleteWindow(Window w);

    // The given rectangle of the client area, cut to the part on the screen;
    // nothing if the window is not mapped or none of the rectangle is visible.
    std::optional<Screenshot> Grab(Window w, int x, int y, int width, int height);

    // Gives the window the keyboard focus and waits until the server has done so.
    bool Focus(Window w, Clock::duration timeout = 5s);

    // The key presses and releases that reach a window, heard as the server
    // sends them to every client listening there, the game's own windows too.
    void ListenToKeys(Window w);
    // Forgets what was heard so far.
    void ForgetKeys();
    // Waits for a KeyPress or KeyRelease (`type`) of the named key (an X
    // keysym name, "space") reaching `w`; false when none came by the deadline.
    bool WaitForKey(Window w, int type, const char* key, Clock::time_point deadline);

    // What a window manager's close button does: a WM_DELETE_WINDOW client message.
    void RequestClose(Window w);

    // The window that has the keyboard focus now.
    Window FocusedWindow();

    // A plain window of the tests' own, filled with one colour, placed on the
    // screen above all others (no window manager moves it); nothing if it
    // cannot be made. DestroyWindow takes it away again.
    std::optional<Window> CreateCover(int rootX, int rootY, int width, int height, Rgb colour);
    void DestroyWindow(Window w);

    // Taking a window off the screen and putting it back: what minimising and
    // restoring come to when there is no window manager to do them.
    void Unmap(Window w);
    // Puts a window's top-left corner there; no window manager moves it back.
    void Move(Window w, int rootX, int rootY);
    void Map(Window w);
    bool Viewable(Window w);

private:
    explicit XClient(Display* display);
    void Collect(Window parent, pid_t pid, const std::string& caption, std::vector<Window>& out);
    std::optional<long> PidOf(Window w);
    std::vector<Window> Children(Window parent);  // bottom to top, as X stacks them

    Display* display_;
    Atom netWmPid_, netWmName_, utf8String_, wmProtocols_, wmDeleteWindow_;
};

}  // namespace window_test
