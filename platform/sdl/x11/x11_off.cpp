// The SDL desktop without X11 below it (KELVARO_X11=OFF): never on X11 as
// far as the backend knows, so it sleeps in SDL's own wait; the density
// comes from SDL.
#include <SDL.h>

#include <algorithm>

#include "x11.h"

double DisplayDpi(SDL_Window* window) {
    float horizontal = 0;
    int screen = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (SDL_GetDisplayDPI(screen, nullptr, &horizontal, nullptr) != 0) return 0;
    return horizontal;
}

TX11Handles X11HandlesOf(SDL_Window*) { return {}; }
void X11Sync(void*) {}
unsigned long X11WindowOf(SDL_Window*) { return 0; }
unsigned long X11DestroyedWindow(const SDL_SysWMmsg&) { return 0; }
bool X11StateChanged(const SDL_SysWMmsg&, unsigned long, bool&) { return false; }
bool X11KeyboardLeft(const SDL_SysWMmsg&, unsigned long) { return false; }
bool TX11KeysDown::Repeats(const SDL_SysWMmsg&) { return false; }
std::unique_ptr<TX11Sleep> MakeX11Sleep() { return nullptr; }
std::unique_ptr<TX11Picture> MakeX11Picture(SDL_Window*) { return nullptr; }
