// Which desktop shows the game on Linux: the SDL desktop (sdl/, X11 and
// whatever else SDL drives) or the Wayland backend of its own (wayland/).
// The two are peers; only this chooser, above both, knows both. What both
// stand on (threads, process, the fd sleep, the pads through SDL) is in
// linux/, which knows neither.
#pragma once
#include <string>

// The environment that decides, each variable "" when unset or empty.
struct TDisplayEnvironment {
    std::string sdlVideoDriver;  // SDL_VIDEODRIVER: the player's own choice
    std::string display;         // DISPLAY: an X server
    std::string waylandDisplay;  // WAYLAND_DISPLAY: a Wayland compositor
};

enum class TDesktopKind { Sdl, Wayland, None };

struct TDesktopChoice {
    TDesktopKind kind = TDesktopKind::None;
    std::string sdlDriver;  // the SDL driver to ask for, with kind Sdl
};

// X11 whenever DISPLAY is set, also on a Wayland desktop (XWayland): the
// window goes where it is placed and the loop sleeps on the X connection.
// Native Wayland when it is the one display there is. A player's own
// SDL_VIDEODRIVER wins over both: "wayland" is the Wayland backend, any
// other name goes to SDL as it stands.
TDesktopChoice ChooseDesktop(const TDisplayEnvironment& environment);
