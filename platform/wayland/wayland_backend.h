// The desktop backend on native Wayland, of its own: libwayland-client for
// the connection, libdecor for the windows and their frames, xkbcommon for
// the keys, wl_shm for the pixels. No SDL video, no EGL, no GL: a game that
// shows a software picture needs none of them, and they cost more memory
// than the whole game.
#pragma once
#include <memory>

#include "backend.h"

// Whether the game runs as a native Wayland client here: WAYLAND_DISPLAY
// is set and either no X display is (XWayland comes first when it is) or
// the player asked for Wayland (SDL_VIDEODRIVER=wayland). False when the
// build has no Wayland backend.
bool RunsOnNativeWayland();

// The backend; throws TPlatformError when the compositor cannot be reached.
std::unique_ptr<TBackend> MakeWaylandBackend();
