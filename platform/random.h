// The random generator of the classic component library: a 32-bit state
// from 0, never seeded by the game, so every run draws the same numbers.
#pragma once
#include <cstdint>

extern std::uint32_t RandSeed;

// A whole number from 0 to n - 1.
std::int32_t Random(std::int32_t n);
