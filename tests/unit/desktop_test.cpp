// Which desktop shows the game on Linux, for each environment a player may
// start it from.
#include <gtest/gtest.h>

#include "linux_desktop/desktop.h"

namespace {

// One row of the table. The environment's three strings stand in the order SDL_VIDEODRIVER,
// DISPLAY, WAYLAND_DISPLAY.
struct Case {
    const char* what;
    TDisplayEnvironment environment;  // SDL_VIDEODRIVER, DISPLAY, WAYLAND_DISPLAY
    TDesktopChoice expected;
};

const TDesktopChoice kX11{TDesktopKind::Sdl, "x11"};
// The driver stays empty even in the rows where the player's SDL_VIDEODRIVER is "wayland".
const TDesktopChoice kWayland{TDesktopKind::Wayland, ""};
const TDesktopChoice kNone{TDesktopKind::None, ""};

TEST(DesktopChoice, FollowsTheEnvironment) {
    // A named driver outranks both displays, and an X display outranks a Wayland one: ":0" beside
    // "wayland-0" gives x11, and "x11" with no X display still gives x11.
    const Case cases[] = {
        {"an X desktop", {"", ":0", ""}, kX11},
        {"a Wayland desktop with XWayland", {"", ":0", "wayland-0"}, kX11},
        {"Wayland alone", {"", "", "wayland-0"}, kWayland},
        {"no display at all", {"", "", ""}, kNone},
        {"the player asks for Wayland beside XWayland", {"wayland", ":0", "wayland-0"}, kWayland},
        {"the player asks for Wayland, its socket unnamed", {"wayland", ":0", ""}, kWayland},
        {"the player asks for X11 on Wayland", {"x11", ":0", "wayland-0"}, kX11},
        {"the player asks for X11 with no X display", {"x11", "", "wayland-0"}, kX11},
        {"another of SDL's drivers goes to SDL", {"kmsdrm", "", "wayland-0"}, {TDesktopKind::Sdl, "kmsdrm"}},
    };
    for (const Case& c : cases) {
        TDesktopChoice chosen = ChooseDesktop(c.environment);
        EXPECT_EQ(chosen.kind, c.expected.kind) << c.what;
        // x11 and kmsdrm share the kind Sdl, so only the driver tells them apart.
        EXPECT_EQ(chosen.sdlDriver, c.expected.sdlDriver) << c.what;
    }
}

}  // namespace
