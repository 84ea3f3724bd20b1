// The desktop backend on SDL2 (sdl_backend.cpp says what it does).
#pragma once
#include <memory>
#include <string>

#include "backend.h"

// The backend on SDL's display driver `driver` ("x11", or a player's own
// SDL_VIDEODRIVER); throws TPlatformError when that display cannot be
// reached.
std::unique_ptr<TBackend> MakeSdlBackend(const std::string& driver);
