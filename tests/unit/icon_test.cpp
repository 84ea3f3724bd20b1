// The game's icon at every size: still the scene's emblem (sky over sea, the
// ship on the water line with its three funnels apart, the submarine below),
// and the window icon the game compiles in is the 64-pixel drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "icon_drawing.h"
#include "window_icon.h"

namespace {

constexpr std::uint32_t kSky = 0xFF0000FF, kSea = 0xFF00FFFF, kHull = 0xFFC0DCC0, kDeckHouse = 0xFFFFFFFF,
                        kFunnel = 0xFFFF0000, kSubmarine = 0xFFC0C0C0,
                        kSun = 0xFFFFFF00;

struct Icon {
    int size;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * size + x]; }
    int Alpha(int x, int y) const { return int(At(x, y) >> 24); }
    // The rows holding a colour: first and last, -1 when it is nowhere.
    std::pair<int, int> Rows(std::uint32_t colour) const {
        int first = -1, last = -1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (At(x, y) == colour) {
                    if (first < 0) first = y;
                    last = y;
                }
        return {first, last};
    }
    int LongestRun(std::uint32_t colour) const {
        int longest = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0, run = 0; x < size; ++x) {
                run = At(x, y) == colour ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        return longest;
    }
    // The most separate runs of a colour in any one row.
    int MostRunsInARow(std::uint32_t colour) const {
        int most = 0;
        for (int y = 0; y < size; ++y) {
            int runs = 0;
            for (int x = 0; x < size; ++x)
                if (At(x, y) == colour && (x == 0 || At(x - 1, y) != colour)) ++runs;
            most = std::max(most, runs);
        }
        return most;
    }
};

class IconAtEverySize : public ::testing::TestWithParam<int> {
protected:
    Icon icon{GetParam(), DrawIcon(GetParam())};
};

TEST_P(IconAtEverySize, IsARoundedSquareFillingTheIcon) {
    const int n = icon.size, last = n - 1, middle = n / 2;
    ASSERT_EQ(icon.pixels.size(), std::size_t(n) * n);
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
        EXPECT_LT(icon.Alpha(x, y), 128) << "corner (" << x << "," << y << ") should be cut round";
    int opaque = 0;
    for (int x = 0; x < n; ++x) opaque += icon.Alpha(x, middle) == 255;
    EXPECT_GE(opaque * 100, n * 85) << "the square should fill the icon's width";
}

TEST_P(IconAtEverySize, ShowsTheShipOnTheWaterLineOverASubmarine) {
    auto [skyTop, skyBottom] = icon.Rows(kSky);
    auto [seaTop, seaBottom] = icon.Rows(kSea);
    ASSERT_GE(skyTop, 0) << "no sky";
    ASSERT_GE(seaTop, 0) << "no sea";
    EXPECT_LT(skyBottom, seaTop) << "the sky should lie above the sea";

    for (auto [colour, what] : {std::pair{kHull, "hull"}, {kDeckHouse, "deck house"}, {kFunnel, "funnels"}}) {
        auto [top, bottom] = icon.Rows(colour);
        ASSERT_GE(top, 0) << "no " << what;
        EXPECT_LT(bottom, seaTop) << "the " << what << " should stand above the water line";
    }
    EXPECT_LT(icon.Rows(kFunnel).second, icon.Rows(kHull).first) << "the funnels should rise above the hull";
    EXPECT_EQ(icon.MostRunsInARow(kFunnel), 3) << "three funnels, each apart from the others";
    EXPECT_GE(icon.LongestRun(kHull) * 2, icon.size) << "the hull should span half the icon at least";

    auto [subTop, subBottom] = icon.Rows(kSubmarine);
    ASSERT_GE(subTop, 0) << "no submarine";
    EXPECT_GT(subTop, seaTop) << "the submarine should be under the water";
    EXPECT_LE(subBottom, seaBottom);
    EXPECT_GE(icon.LongestRun(kSubmarine) * 3, icon.size) << "the submarine should be long enough to be seen";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconAtEverySize, ::testing::ValuesIn(IconSizes),
                         [](const auto& info) { return std::to_string(info.param) + "px"; });

// The web app's maskable icon: a launcher may cut it to any shape that
// keeps the central circle of 80 % of the width, so the sky and sea fill
// every corner and nothing but them lies outside that circle.
TEST(MaskableIcon, FillsTheSquareAndKeepsTheEmblemInsideTheSafeCircle) {
    for (int size : {192, 512}) {
        Icon icon{size, DrawMaskableIcon(size)};
        const int last = size - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(icon.Alpha(x, y), 255) << size << "px: corner (" << x << "," << y << ") should be filled";
        const double centre = size / 2.0, safe = 0.4 * size;
        int outside = 0, emblem = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                std::uint32_t c = icon.At(x, y);
                if (c == kHull || c == kDeckHouse || c == kFunnel || c == kSubmarine || c == kSun) {
                    ++emblem;
                    double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
                    outside += dx * dx + dy * dy > safe * safe;
                }
            }
        EXPECT_GT(emblem, size * size / 20) << size << "px: the emblem should be there, and not tiny";
        EXPECT_EQ(outside, 0) << size << "px: emblem pixels outside the safe circle";
    }
}

TEST(WindowIcon, IsThe64PixelDrawingInArgb) {
    ASSERT_EQ(WindowIconSize, 64);
    std::vector<std::uint32_t> drawn = DrawIcon(64);
    std::vector<std::uint32_t> compiled(WindowIconPixels, WindowIconPixels + 64 * 64);
    EXPECT_EQ(compiled, drawn);
    EXPECT_EQ(WindowIconPixels[32 * 64 + 32] >> 24, 0xFFu) << "the middle should be opaque";
}

}  // namespace
