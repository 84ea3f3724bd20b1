// The X connection under an SDL window. Kept apart: the X headers define
// macros (None, Expose, ...) that clash with ordinary names elsewhere.
#include <SDL.h>
#include <SDL_syswm.h>

// The file descriptor of the window's X display, or -1 if it is not on X11.
int X11ConnectionFd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}
