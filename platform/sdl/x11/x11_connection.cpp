// The X connection under an SDL window: its density, its windows, and
// errors about windows destroyed from outside.
#include "x11.h"  // first: the X headers' macros must not reach the standard ones it includes

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The desktop's Xft.dpi setting if there is one, else the screen's size in
// pixels over its size in mm. 0 when the window is not on X11.
double DisplayDpi(SDL_Window* window) {
    Display* display = static_cast<Display*>(X11HandlesOf(window).display);
    if (!display) return 0;
    if (const char* resources = XResourceManagerString(display)) {
        if (const char* at = std::strstr(resources, "Xft.dpi:")) {
            double dpi = std::atof(at + 8);
            if (dpi > 0) return dpi;
        }
    }
    int screen = DefaultScreen(display);
    int mm = DisplayWidthMM(display, screen);
    return mm > 0 ? DisplayWidth(display, screen) * 25.4 / mm : 0;
}

TX11Handles X11HandlesOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

// ---- Windows that go away behind our back -----------------------------------
//
// A window of ours can be destroyed from outside (`xdotool windowclose`
// does XDestroyWindow). Whatever we still ask of it then fails with
// BadWindow or BadDrawable, and Xlib's own handler would end the program
// with status 1. Such errors about our own windows are expected; so is a
// focus that cannot be given to a window not yet viewable. Any other error
// goes on to the handler that was there before (SDL's, then Xlib's).

namespace {

XErrorHandler previousHandler = nullptr;
std::vector<unsigned long> ourWindows;  // the UI thread's windows, also those already destroyed

bool IsOurs(unsigned long window) {
    return std::find(ourWindows.begin(), ourWindows.end(), window) != ourWindows.end();
}

int ForgiveGoneWindows(Display* display, XErrorEvent* error) {
    bool gone = (error->error_code == BadWindow || error->error_code == BadDrawable) && IsOurs(error->resourceid);
    bool focus = error->request_code == X_SetInputFocus && error->error_code == BadMatch;
    if (gone || focus) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

// The X server went (killed, or its machine gone): nothing can be shown
// again. Xlib would say so in its own words and end the game; this says it
// in the game's, as the Wayland backend does, and ends it at once: Xlib
// allows no return from here, and the workers may be anywhere in a step.
int SayTheDisplayWentAway(Display*) {
    static const char kLine[] = "kelvaro: the display has gone away (the X server closed the connection)\n";
    if (write(2, kLine, sizeof kLine - 1) < 0) {
        // stderr gone too: the status still tells
    }
    _exit(1);
}

}  // namespace

// The first call also puts our error handlers in place.
unsigned long X11WindowOf(SDL_Window* window) {
    unsigned long xWindow = X11HandlesOf(window).window;
    if (!xWindow) return 0;
    if (!previousHandler) {
        previousHandler = XSetErrorHandler(ForgiveGoneWindows);
        XSetIOErrorHandler(SayTheDisplayWentAway);
    }
    if (!IsOurs(xWindow)) ourWindows.push_back(xWindow);
    return xWindow;
}

// So that errors about windows already gone come to our handler: SDL puts
// Xlib's own handler back before it closes the display.
void X11Sync(void* display) { XSync(static_cast<Display*>(display), False); }

unsigned long X11DestroyedWindow(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != DestroyNotify) return 0;
    return message.msg.x11.event.xdestroywindow.window;
}

bool X11StateChanged(const SDL_SysWMmsg& message, unsigned long window, bool& fullscreen) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message.msg.x11.event;
    if (event.type != PropertyNotify || event.xproperty.window != window) return false;
    Display* display = event.xproperty.display;
    if (event.xproperty.atom != XInternAtom(display, "_NET_WM_STATE", False)) return false;
    Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    fullscreen = false;
    if (XGetWindowProperty(display, window, event.xproperty.atom, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) fullscreen = fullscreen || states[i] == wanted;
        XFree(data);
    }
    return true;
}

bool X11KeyboardLeft(const SDL_SysWMmsg& message, unsigned long window) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message.msg.x11.event;
    // NotifyInferior: the keyboard went to a window inside this one.
    return event.type == FocusOut && event.xfocus.window == window && event.xfocus.detail != NotifyInferior;
}

bool TX11KeysDown::Repeats(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message.msg.x11.event;
    switch (event.type) {
        case KeymapNotify:
            // Sent right after the keyboard comes into a window of ours: every
            // key down now (keycodes start at 8; byte 0 carries none).
            for (int code = 8; code < 256; ++code)
                down_[code] = (event.xkeymap.key_vector[code / 8] >> (code % 8)) & 1;
            return false;
        case KeyPress: {
            bool repeats = down_[event.xkey.keycode];
            down_[event.xkey.keycode] = true;
            return repeats;
        }
        case KeyRelease: down_[event.xkey.keycode] = false; return false;
        default: return false;
    }
}
