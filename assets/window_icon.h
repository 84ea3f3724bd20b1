// The game's window icon, drawn at build time beside the desktop icons.
#pragma once
#include <cstdint>

extern const int WindowIconSize;                // pixels each way
extern const std::uint32_t WindowIconPixels[];  // 0xAARRGGBB, row after row
