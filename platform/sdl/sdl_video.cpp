#include "sdl_video.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "linux/process_posix.h"

namespace {

TVideoDriver DriverInUse() {
    const char* name = SDL_GetCurrentVideoDriver();
    if (name && std::strcmp(name, "x11") == 0) return TVideoDriver::X11;
    return TVideoDriver::Other;
}

// A driver name SDL does not know: SDL's own words ("x11 not available")
// would not say that the setting is wrong, nor what it could be.
void RefuseUnknownDriver(const std::string& driver) {
    std::string choices;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name && SDL_strcasecmp(name, driver.c_str()) == 0) return;
        if (name) choices += (choices.empty() ? "" : ", ") + std::string(name);
    }
    throw TPlatformError("cannot open a window: SDL_VIDEODRIVER is \"" + driver +
                         "\", which names no display driver (the choices: " + choices + ")");
}

}  // namespace

std::string SdlReason(const std::string& otherwise) {
    // SDL sometimes leaves a stale or garbled message; say something plain then.
    const char* reason = SDL_GetError();
    if (!reason || !*reason) return otherwise;
    for (const char* p = reason; *p; ++p)
        if (*p < 32 || *p > 126) return otherwise;
    return reason;
}

// Only a real display will do: SDL would otherwise fall back to drawing
// off screen, and the player would see nothing at all.
TVideoDriver OpenDisplay(const std::string& driver) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL's own handlers would only queue a quit, seen at the next
    // wake-up: ours wake the loop at once.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    RefuseUnknownDriver(driver);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    // Xlib itself writes a refusing server's reason on stderr, in its own
    // words; the error below says it once, for the player.
    int failed;
    {
        TQuietStderr quiet;
        failed = SDL_Init(SDL_INIT_VIDEO);
    }
    if (failed != 0) {
        // SDL's own words ("x11 not available") mean nothing to a player.
        const char* name = std::getenv("DISPLAY");
        std::string where = name && *name ? std::string("the display \"") + name + "\" cannot be reached"
                                          : std::string("the display cannot be reached");
        throw TPlatformError("cannot open a window: " + where);
    }
    return DriverInUse();
}

void RaiseWithKeyboard(SDL_Window* window, TVideoDriver driver) {
    SDL_RaiseWindow(window);
    if (driver == TVideoDriver::X11) SDL_SetWindowInputFocus(window);
}
