// A desktop window's scale for the display's density and its place on the
// screen: the one rule the SDL desktop and Windows share.
#include "window_place.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlace, TheDensityAsksForWholeScalesFrom1To16) {
    const struct {
        double dpi;
        int scale;
    } cases[] = {{0, 1}, {96, 1}, {120, 1}, {144, 1}, {167, 1}, {168, 2}, {192, 2}, {263, 2}, {264, 3}, {288, 3},
                 {5000, 16}};
    for (const auto& c : cases) EXPECT_EQ(DensityScale(c.dpi), c.scale) << c.dpi << " dpi";
}

TEST(WindowPlace, TheScaleIsTheLargestWhoseWindowFitsTheUsableArea) {
    // The scene with a frame of 10 px around it and 30 px above.
    auto outer = [](int scale) { return TSize{1073 * scale + 20, 721 * scale + 40}; };
    const struct {
        double dpi;
        TRect usable;
        int scale;
    } cases[] = {
        {96, {0, 0, 1920, 1080}, 1},
        {192, {0, 0, 3840, 2160}, 2},
        {288, {0, 0, 3840, 2160}, 2},      // 3 would not fit
        {192, {0, 0, 2166, 1482}, 2},      // just fits
        {192, {0, 0, 2165, 1482}, 1},      // one pixel short in width
        {192, {0, 0, 2166, 1481}, 1},      // and in height
        {192, {100, 50, 2266, 1532}, 2},   // an area that does not start at 0
        {96, {0, 0, 800, 600}, 1},         // too small for any: 1 all the same
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittingScale(c.dpi, c.usable, outer), c.scale)
            << c.dpi << " dpi on " << c.usable.Right - c.usable.Left << "x" << c.usable.Bottom - c.usable.Top;
}

TEST(WindowPlace, TheWindowKeepsItsPlaceAsFarAsItStaysOnTheArea) {
    const TRect usable{0, 30, 1920, 1080};  // a panel 30 px high at the top
    const struct {
        int x, y;
        TSize outer;
        int wantX, wantY;
    } cases[] = {
        {200, 200, {1093, 761}, 200, 200},    // fits where asked
        {-50, 0, {1093, 761}, 0, 30},         // off the top-left: onto the area
        {1000, 500, {1093, 761}, 827, 319},   // off the bottom-right: pulled back
        {100, 100, {2186, 1482}, 0, 30},      // larger than the area: its corner on it
    };
    for (const auto& c : cases) {
        int x = c.x, y = c.y;
        KeepOnArea(x, y, c.outer, usable);
        EXPECT_EQ(x, c.wantX) << "asked for " << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << "asked for " << c.x << "," << c.y;
    }
}

}  // namespace
