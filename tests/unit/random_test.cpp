#include <gtest/gtest.h>

#include "random.h"

TEST(Random, FollowsTheClassicGeneratorFromZero) {
    // state = state * 134775813 + 1; the draw is the top 32 bits of state * n.
    RandSeed = 0;
    std::uint32_t state = 0;
    for (int i = 0; i < 1000; ++i) {
        state = state * 134775813u + 1u;
        std::int32_t n = 1 + i % 97;
        std::int32_t expected = std::int32_t((std::uint64_t(state) * std::uint32_t(n)) >> 32);
        ASSERT_EQ(Random(n), expected) << "draw " << i;
    }
}
