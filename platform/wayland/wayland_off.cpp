// A build without the Wayland backend (KELVARO_WAYLAND=OFF): SDL shows the
// game on native Wayland too.
#include "wayland_backend.h"

bool RunsOnNativeWayland() { return false; }
std::unique_ptr<TBackend> MakeWaylandBackend() { return nullptr; }
