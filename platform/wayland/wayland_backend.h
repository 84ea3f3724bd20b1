// The desktop backend on native Wayland, of its own: libwayland-client for
// the connection, libdecor for the windows and their frames, xkbcommon for
// the keys, wl_shm for the pixels. No SDL video, no EGL, no GL: a game that
// shows a software picture needs none of them, and they cost more memory
// than the whole game.
#pragma once
#include <memory>

#include "backend.h"

// The backend on the compositor WAYLAND_DISPLAY names (wayland-0 when
// unset; linux_desktop/desktop.h chooses when); throws TPlatformError when it
// cannot be reached.
std::unique_ptr<TBackend> MakeWaylandBackend();
