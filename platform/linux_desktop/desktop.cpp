// The desktop backend on Linux, chosen from the environment.
#include "desktop.h"

#include <cstdlib>

#include "backend.h"
#include "sdl/sdl_backend.h"
#include "wayland/wayland_backend.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    // A std::string cannot be built from a null pointer, so an unset variable becomes "" here and
    // looks the same as one set to nothing.
    return value ? value : "";
}

}  // namespace

TDesktopChoice ChooseDesktop(const TDisplayEnvironment& environment) {
    if (environment.sdlVideoDriver == "wayland") return {TDesktopKind::Wayland, ""};
    // Only the exact name "wayland" is taken above; a list such as "wayland,x11" passes to SDL
    // unchanged.
    if (!environment.sdlVideoDriver.empty()) return {TDesktopKind::Sdl, environment.sdlVideoDriver};
    if (!environment.display.empty()) return {TDesktopKind::Sdl, "x11"};
    if (!environment.waylandDisplay.empty()) return {TDesktopKind::Wayland, ""};
    return {};
}

std::unique_ptr<TBackend> MakeDesktopBackend() {
    TDesktopChoice choice = ChooseDesktop({Variable("SDL_VIDEODRIVER"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")});
    switch (choice.kind) {
        case TDesktopKind::Sdl: return MakeSdlBackend(choice.sdlDriver);
        case TDesktopKind::Wayland: return MakeWaylandBackend();
        case TDesktopKind::None: break;
    }
    // Reached only when all three variables are empty, since the other two kinds return from the
    // switch.
    throw TPlatformError("cannot open a window: no display is set (DISPLAY is empty)");
}
