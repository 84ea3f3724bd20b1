// The X connection under an SDL window. Kept apart: the X headers define
// macros (None, Expose, ...) that clash with ordinary names elsewhere.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

// The file descriptor of the X connection.
int X11ConnectionFd(void* display) { return ConnectionNumber(static_cast<Display*>(display)); }

// The display's density in dots per inch: the desktop's Xft.dpi setting if
// there is one, else the screen's size in pixels over its size in mm. 0 when
// the window is not on X11 or the display does not say.
double X11DisplayDpi(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    Display* display = info.info.x11.display;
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

// The X display under the window, or null if it is not on X11.
void* X11Display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// Events Xlib has already read from the connection and not yet handed out:
// they no longer show on the connection's file descriptor. Asks nothing of
// the server.
int X11EventsWaiting(void* display) { return XEventsQueued(static_cast<Display*>(display), QueuedAlready); }
