// The SDL desktop without Wayland below it (KELVARO_WAYLAND=OFF): on native
// Wayland the game window goes through SDL's own framebuffer.
#include "wayland.h"

std::uint32_t WaylandWindowFlags() { return 0; }
std::unique_ptr<TWaylandPicture> MakeWaylandPicture(SDL_Window*) { return nullptr; }
bool WaylandConnectionLost(SDL_Window*) { return false; }
TWaylandConnection WaylandConnectionOf(SDL_Window*) { return {}; }
bool WaylandEventsQueued(void*) { return false; }
