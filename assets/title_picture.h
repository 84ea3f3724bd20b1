// The title picture's JPEG bytes, compiled into the game.
#pragma once
#include <cstddef>

extern const unsigned char TitleJpeg[];
extern const std::size_t TitleJpegSize;
