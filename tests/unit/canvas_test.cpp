// The raster: figures in a box, outline inside, right column and bottom row
// outside, clipped to the surface and kept out of a child window's hole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas.h"

namespace {

constexpr TColor Ground = clWhite, Outline = clBlack, Fill = clRed;

// The surface as text: '.' ground, 'o' outline, '#' fill.
std::vector<std::string> Picture(const TSurface& s) {
    // Each row is read left to right and the rows top to bottom, so an expected list in the tests
    // looks like the picture itself.
    std::vector<std::string> rows;
    for (int y = 0; y < s.Height(); ++y) {
        std::string row;
        for (int x = 0; x < s.Width(); ++x) {
            TColor p = s.Pixel(x, y);
            // Any colour other than the three becomes '?', which no expected picture contains, so
            // a stray colour fails the comparison instead of passing as ground.
            row += p == Ground ? '.' : p == Outline ? 'o' : p == Fill ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

enum Figure { Rect, Oval };

struct Case {
    const char* name;
    Figure figure;
    // Right and Bottom are exclusive: {1, 1, 6, 5} covers columns 1 to 5 and rows 1 to 4.
    TRect box;
    std::vector<std::string> expected;  // an 8 x 6 surface
};

class CanvasFigures : public ::testing::TestWithParam<Case> {};

TEST_P(CanvasFigures, PaintsExactlyThesePixels) {
    const Case& c = GetParam();
    // The whole surface is compared, not just the box, so a pixel painted outside the figure fails
    // the case too.
    TSurface surface(8, 6, Ground);
    TCanvas canvas(surface);
    canvas.Pen.Color = Outline;
    canvas.Brush.Color = Fill;
    if (c.figure == Rect) canvas.Rectangle(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom);
    else canvas.Ellipse(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom);
    EXPECT_EQ(Picture(surface), c.expected);
}

// Clipping must cut the figure, not shrink it. ClippedTopLeft spans columns -2 to 2 and rows -1 to
// 1, so its left and top outlines fall off the surface and row 0 starts with fill: "##o".
// EllipseClippedAtLeft is WideEllipse moved 4 to the left, with the same pixels where both are
// visible. The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CanvasFigures,
    ::testing::Values(
        Case{"Rectangle", Rect, {1, 1, 6, 5},
             {"........", ".ooooo..", ".o###o..", ".o###o..", ".ooooo..", "........"}},
        Case{"OnePixelRectangle", Rect, {2, 2, 3, 3},
             {"........", "........", "..o.....", "........", "........", "........"}},
        Case{"TwoPixelsWideHasNoInside", Rect, {0, 0, 2, 3},
             {"oo......", "oo......", "oo......", "........", "........", "........"}},
        Case{"EmptyWidth", Rect, {3, 1, 3, 5},
             {"........", "........", "........", "........", "........", "........"}},
        Case{"ReversedBox", Oval, {6, 4, 2, 1},
             {"........", "........", "........", "........", "........", "........"}},
        Case{"ClippedTopLeft", Rect, {-2, -1, 3, 2},
             {"##o.....", "ooo.....", "........", "........", "........", "........"}},
        Case{"ClippedBottomRight", Rect, {5, 3, 10, 9},
             {"........", "........", "........", ".....ooo", ".....o##", ".....o##"}},
        Case{"WideEllipse", Oval, {1, 1, 7, 5},
             {"........", "..oooo..", ".o####o.", ".o####o.", "..oooo..", "........"}},
        Case{"OnePixelEllipse", Oval, {4, 3, 5, 4},
             {"........", "........", "........", "....o...", "........", "........"}},
        Case{"FlatEllipseIsAllOutline", Oval, {0, 0, 5, 1},
             {"ooooo...", "........", "........", "........", "........", "........"}},
        Case{"EllipseClippedAtLeft", Oval, {-3, 1, 3, 5},
             {"........", "oo......", "##o.....", "##o.....", "oo......", "........"}}),
    [](const auto& info) { return info.param.name; });

TEST(Canvas, TenPixelDiscIsRoundAndSymmetric) {
    // The bomb's picture: a disc 10 across with a one-pixel outline.
    TSurface surface(10, 10, Ground);
    TCanvas canvas(surface);
    canvas.Pen.Color = Outline;
    canvas.Brush.Color = Fill;
    canvas.Ellipse(0, 0, 10, 10);
    // The rows read the same from either end and from top or bottom, so a rounding error on one
    // side of the disc shows up.
    std::vector<std::string> expected = {"...oooo...", ".oo####oo.", ".o######o.", "o########o", "o########o",
                                         "o########o", "o########o", ".o######o.", ".oo####oo.", "...oooo..."};
    EXPECT_EQ(Picture(surface), expected);
}

TEST(Canvas, ClearBrushPaintsOnlyTheOutline) {
    TSurface surface(8, 6, Ground);
    TCanvas canvas(surface);
    canvas.Pen.Color = Outline;
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(0, 0, 4, 4);
    // Row 1 is the telling one: columns 0 and 3 are outline, while 1 and 2 keep the ground. Row 0
    // is outline all along and would look the same with a filling brush.
    EXPECT_EQ(Picture(surface)[1], "o..o....");
}

TEST(Canvas, StaysOutOfTheHole) {
    // A push button is a window of its own: painting goes around it.
    TSurface surface(8, 6, Ground);
    TCanvas canvas(surface);
    // The first rectangle is the area open to painting, the second the hole: columns 2 to 4 of
    // rows 1 and 2.
    canvas.SetClip(surface.Bounds(), {2, 1, 5, 3});
    canvas.Pen.Color = Outline;
    canvas.Brush.Color = Fill;
    canvas.Rectangle(0, 0, 8, 6);
    // The figure is not outlined again around the hole; its fill simply stops there.
    std::vector<std::string> expected = {"oooooooo", "o#...##o", "o#...##o", "o######o", "o######o", "oooooooo"};
    EXPECT_EQ(Picture(surface), expected);
}

TEST(Canvas, MarksWhatItChangedForShowing) {
    TSurface surface(8, 6, Ground);
    // Takes away whatever is marked so far, so that the single rectangle expected below can only
    // come from the ellipse.
    surface.TakeChanges();
    TCanvas canvas(surface);
    canvas.Ellipse(-3, 1, 3, 5);
    std::vector<TRect> changed = surface.TakeChanges();
    ASSERT_EQ(changed.size(), 1u);
    // The mark is the ellipse's box cut to the surface: the left edge moves from -3 to 0, the
    // other edges stay.
    EXPECT_EQ(changed[0], (TRect{0, 1, 3, 5}));
    // Taking the changes also empties the list, so the same area is not reported twice.
    EXPECT_FALSE(surface.HasChanges());
}

// The list of rectangles to show again, as every window keeps it.
struct ChangedCase {
    const char* name;
    std::vector<TRect> before;
    TRect added;
    std::vector<TRect> after;
};

class ChangedRects : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedRects, StaysShortAndCoversAll) {
    const ChangedCase& c = GetParam();
    std::vector<TRect> rects = c.before;
    // The 3 is the most rectangles the list may hold. With three in it, a fourth merges all into
    // their common box: in FullListBecomesOneBox the furthest right edge is 8 and the lowest
    // bottom 9, giving {0, 0, 8, 9}.
    AddChangedRect(rects, c.added, 3);
    EXPECT_EQ(rects, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChangedRects,
    ::testing::Values(
        ChangedCase{"NewOneAdded", {{0, 0, 2, 2}}, {5, 5, 6, 6}, {{0, 0, 2, 2}, {5, 5, 6, 6}}},
        ChangedCase{"EmptyOneIgnored", {{0, 0, 2, 2}}, {4, 4, 4, 9}, {{0, 0, 2, 2}}},
        ChangedCase{"CoveredOneIgnored", {{0, 0, 9, 9}}, {2, 2, 3, 3}, {{0, 0, 9, 9}}},
        ChangedCase{"RoomForTheLastOne", {{0, 0, 1, 1}, {2, 2, 3, 3}}, {7, 0, 8, 1}, {{0, 0, 1, 1}, {2, 2, 3, 3}, {7, 0, 8, 1}}},
        ChangedCase{"FullListBecomesOneBox", {{0, 0, 1, 1}, {2, 2, 3, 3}, {7, 0, 8, 1}}, {4, 8, 5, 9}, {{0, 0, 8, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
