/*
 * Finds, reads and drives X11 windows through a single Xlib connection, polling the server where
 * it has to wait. A search walks the window tree down from the root and matches on process id and
 * caption. The window ids it yields are then passed to the calls that read pixels, set focus,
 * listen for keys or ask for a close. Calls that change a window end with XSync, so the server has
 * handled the request before they return. Key events share one queue on the connection:
 * ListenToKeys must come before WaitForKey, and both ForgetKeys and WaitForKey use up what is
 * queued.
 */
#include "x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace window_test {

namespace {

// Windows come and go while we look at them (a game that is closing, a
// message box that was just dismissed). Xlib's default handler would end
// the whole test program on such a BadWindow; the calls report failure instead.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Turns a pixel value into 8-bit channels using the visual's mask for each.
int Channel(unsigned long pixel, unsigned long mask) {
    // A visual without colour masks gives 0 here; without this return the loop below would never
    // find a set bit.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long bits = mask >> shift;
    unsigned long value = (pixel & mask) >> shift;
    // Scales the channel's own range to 0..255, rounding down. With the 5-bit mask 0xF800, shift
    // is 11 and bits is 31, so a value of 31 becomes 255 and 16 becomes 4080 / 31 = 131.
    return int(value * 255 / bits);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

std::unique_ptr<XClient> XClient::Connect(const char* name) {
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    // Xlib keeps one error handler for the whole process, so this covers other connections too.
    XSetErrorHandler(IgnoreXErrors);
    return std::unique_ptr<XClient>(new XClient(display));
}

XClient::XClient(Display* display) : display_(display) {
    // False makes the server create an atom that does not exist yet, so later comparisons work
    // even if no program has used the name before.
    netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
    netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8String_ = XInternAtom(display_, "UTF8_STRING", False);
    wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    wmDeleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
}

// Closing the connection also makes the server destroy windows created through it, such as a cover
// still on screen.
XClient::~XClient() { XCloseDisplay(display_); }

int XClient::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XClient::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }
Window XClient::Root() const { return DefaultRootWindow(display_); }

std::optional<long> XClient::PidOf(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property still returns Success, with type None and no items, so type, format and
    // count are checked before the data is used.
    if (XGetWindowProperty(display_, w, netWmPid_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    // Xlib hands over format 32 items as an array of long, even where long has 64 bits, hence the
    // cast to long and not to a 32-bit type.
    if (data && type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

std::string XClient::Caption(Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(display_, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

std::vector<Window> XClient::Children(Window parent) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    // A window that has just vanished looks the same as one without children: both give an empty
    // list.
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return {};
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    return list;
}

std::vector<Window> XClient::TopLevelsNamed(const std::string& name) {
    std::vector<Window> out;
    for (Window w : Children(DefaultRootWindow(display_))) {
        Atom type = None;
        int format = 0;
        unsigned long length = 0, after = 0;
        unsigned char* data = nullptr;
        std::string netName;
        // The length is in 32-bit units, so at most 4096 bytes of the name are read; a longer name
        // is cut and will not match.
        if (XGetWindowProperty(display_, w, netWmName_, 0, 1024, False, utf8String_, &type, &format, &length, &after,
                               &data) == Success &&
            data && type == utf8String_ && format == 8)
            netName.assign(reinterpret_cast<const char*>(data), length);
        if (data) XFree(data);
        if (netName == name || Caption(w) == name) out.push_back(w);
    }
    return out;
}

// Walks the tree depth first. An unmapped window is skipped with its whole subtree, since nothing
// below it can be viewable. A match is not searched further, and process id and caption must both
// sit on the same window.
void XClient::Collect(Window parent, pid_t pid, const std::string& caption, std::vector<Window>& out) {
    for (Window w : Children(parent)) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) continue;
        if (PidOf(w) == long(pid) && Caption(w) == caption)
            out.push_back(w);
        else
            Collect(w, pid, caption, out);
    }
}

std::vector<Window> XClient::FindWindows(pid_t pid, const std::string& caption) {
    std::vector<Window> out;
    Collect(DefaultRootWindow(display_), pid, caption, out);
    return out;
}

std::optional<Window> XClient::WaitForNewWindow(pid_t pid, const std::string& caption,
                                                const std::vector<Window>& known, Clock::time_point deadline,
                                                const std::function<bool()>& stillHoping) {
    for (;;) {
        for (Window w : FindWindows(pid, caption))
            if (std::find(known.begin(), known.end(), w) == known.end()) return w;
        // Checked after the search, so even a deadline already past allows one look. stillHoping
        // is not asked once the deadline has passed.
        if (Clock::now() >= deadline || !stillHoping()) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

std::optional<WindowGeometry> XClient::Geometry(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return std::nullopt;
    WindowGeometry g;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the client area's corner is translated to root coordinates instead.
    if (!XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &g.rootX, &g.rootY, &child))
        return std::nullopt;
    g.width = a.width;
    g.height = a.height;
    return g;
}

std::vector<long> XClient::Property(Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return out;
}

std::string XClient::AtomName(long atom) {
    char* name = XGetAtomName(display_, Atom(atom));
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
}

Window XClient::TransientFor(Window w) {
    Window owner = 0;
    return XGetTransientForHint(display_, w, &owner) ? owner : 0;
}

bool XClient::TakesDeleteWindow(Window w) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display_, w, &protocols, &count)) return false;
    bool found = std::find(protocols, protocols + count, wmDeleteWindow_) != protocols + count;
    XFree(protocols);
    return found;
}

std::optional<Screenshot> XClient::Grab(Window w, int x, int y, int width, int height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return std::nullopt;
    std::optional<WindowGeometry> g = Geometry(w);
    if (!g) return std::nullopt;
    // XGetImage wants the rectangle inside the window and on the screen.
    int left = std::max({x, 0, -g->rootX});
    int top = std::max({y, 0, -g->rootY});
    // For a window 800 wide at rootX -100 on a screen 1024 wide, asking for x 0 and width 200
    // gives left = 100 and right = min(200, 800, 1124) = 200: the 100 columns that are on the
    // screen.
    int right = std::min({x + width, a.width, ScreenWidth() - g->rootX});
    int bottom = std::min({y + height, a.height, ScreenHeight() - g->rootY});
    // Must come before XGetImage: a negative size would turn into a huge unsigned one.
    if (right <= left || bottom <= top) return std::nullopt;
    XImage* image = XGetImage(display_, w, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes,
                              ZPixmap);
    if (!image) return std::nullopt;
    Screenshot shot(left, top, right - left, bottom - top);
    for (int row = top; row < bottom; ++row)
        for (int col = left; col < right; ++col) {
            // The image counts from its own corner, while Screenshot takes client area
            // coordinates, so only the image lookup subtracts left and top.
            unsigned long p = XGetPixel(image, col - left, row - top);
            shot.Set(col, row) = {Channel(p, a.visual->red_mask), Channel(p, a.visual->green_mask),
                                  Channel(p, a.visual->blue_mask)};
        }
    XDestroyImage(image);
    return shot;
}

bool XClient::Focus(Window w, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Asked again on each round, because the server refuses focus to a window that is not
        // viewable yet and another client may take it away. One attempt is made even with a zero
        // timeout.
        XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        XSync(display_, False);
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        if (focused == w) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

void XClient::ListenToKeys(Window w) {
    // Replaces the event mask this connection had on the window; what other clients selected there
    // stays as it was.
    XSelectInput(display_, w, KeyPressMask | KeyReleaseMask);
    XSync(display_, False);
}

void XClient::ForgetKeys() {
    // The round trip brings in events the server has already sent, so the loop below drops them
    // too. It empties the whole queue, whichever window the events belong to.
    XSync(display_, False);
    XEvent e;
    while (XPending(display_)) XNextEvent(display_, &e);
}

// Events that do not match are taken off the queue and lost, so wait in the order they happen:
// waiting for a release first throws away the press before it. Comparing keycodes makes held
// modifiers irrelevant. The queue is emptied before the deadline is checked, so a key already
// there is found even when time is up.
bool XClient::WaitForKey(Window w, int type, const char* key, Clock::time_point deadline) {
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    for (;;) {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == type && e.xkey.window == w && e.xkey.keycode == code) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

void XClient::RequestClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = wmProtocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(wmDeleteWindow_);
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window. It is only a request: the window may stay open, and TakesDeleteWindow tells whether
    // it declares support.
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
}

Window XClient::FocusedWindow() {
    Window focused = 0;
    int revert = 0;
    // The result can also be None or PointerRoot, which are not real windows.
    XGetInputFocus(display_, &focused, &revert);
    return focused;
}

std::optional<Window> XClient::CreateCover(int rootX, int rootY, int width, int height, Rgb colour) {
    int screen = DefaultScreen(display_);
    XColor exact{};
    // X colour channels have 16 bits; multiplying by 257 repeats the byte, so 255 becomes 65535
    // and 128 becomes 32896 (0x8080).
    exact.red = static_cast<unsigned short>(colour.r * 257);
    exact.green = static_cast<unsigned short>(colour.g * 257);
    exact.blue = static_cast<unsigned short>(colour.b * 257);
    // Fills in the pixel value, and may change the colour to the nearest one the screen can show.
    if (!XAllocColor(display_, DefaultColormap(display_, screen), &exact)) return std::nullopt;
    XSetWindowAttributes a{};
    a.background_pixel = exact.pixel;
    a.override_redirect = True;
    Window w = XCreateWindow(display_, DefaultRootWindow(display_), rootX, rootY, unsigned(width), unsigned(height), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    if (!w) return std::nullopt;
    // Raised above the windows there now; one raised later can still cover it. The server paints
    // the background itself, so no drawing or expose handling is needed.
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
}

void XClient::DestroyWindow(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
}

void XClient::Unmap(Window w) {
    XUnmapWindow(display_, w);
    XSync(display_, False);
}

void XClient::Move(Window w, int rootX, int rootY) {
    // The position counts from the parent's corner, so it is a screen position for a window
    // directly below the root.
    XMoveWindow(display_, w, rootX, rootY);
    XSync(display_, False);
}

void XClient::Map(Window w) {
    XMapWindow(display_, w);
    XSync(display_, False);
}

bool XClient::Viewable(Window w) {
    XWindowAttributes a;
    // Viewable means that the window and its ancestors are mapped; being covered by another window
    // does not change it.
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
}

}  // namespace window_test
