/*
 * Advances a wrapping linear congruential state and scales it by multiplication.
 */
#include "random.h"

std::uint32_t RandSeed = 0;

std::int32_t Random(std::int32_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    return std::int32_t((std::uint64_t(RandSeed) * std::uint32_t(n)) >> 32);
}
