// Decoding a JPEG picture held in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "colors.h"

struct TPicture {
    int Width = 0, Height = 0;
    std::vector<TColor> Pixels;  // row after row
};

// Fills `out`, or leaves it empty and says why in `error`.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, TPicture& out, std::string& error);

// Where the system decodes on a thread of its own (a browser's decoder),
// starts decoding `data` now, so that the DecodeJpeg of the same bytes
// that follows finds it done or under way; the bytes stay until then.
// Elsewhere it does nothing: DecodeJpeg decodes there and then.
void StartDecodingJpeg(const std::uint8_t* data, std::size_t size);
