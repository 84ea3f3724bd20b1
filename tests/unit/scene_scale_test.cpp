// The scene in a room of any size: crisp whole blocks where they fill the
// room, smooth area-averaged scaling where they would not, black around,
// and clicks mapped back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene_scale.h"

namespace {

constexpr int W = 1073, H = 721;  // the scene

struct FitCase {
    const char* name;
    int roomWidth, roomHeight;
    TRect scene;
    int blocks;
    bool smooth;
};

class Fits : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fits, ChoosesTheRule) {
    const FitCase& c = GetParam();
    TSceneFit fit = FitScene(W, H, c.roomWidth, c.roomHeight);
    EXPECT_EQ(fit.Scene, c.scene);
    EXPECT_EQ(fit.Smooth, c.smooth);
    if (!c.smooth) {
        EXPECT_EQ(fit.Blocks, c.blocks);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, Fits,
    ::testing::Values(
        FitCase{"TheScenesOwnSize", W, H, {0, 0, W, H}, 1, false},
        FitCase{"TwiceOnAHiDpiWindow", 2 * W, 2 * H, {0, 0, 2 * W, 2 * H}, 2, false},
        FitCase{"ThreeTimesExactly", 3 * W, 3 * H, {0, 0, 3 * W, 3 * H}, 3, false},
        // 1.07 would fit: crisp blocks still fill most of it.
        FitCase{"SmallLaptopScreenStaysCrisp", 1366, 768, {146, 23, 146 + W, 23 + H}, 1, false},
        // 1.5 would fit: scale 1 would leave half the screen black.
        FitCase{"FullHdScreenSmooth", 1920, 1080, {156, 0, 156 + 1607, 1080}, 1, true},
        FitCase{"FourKScreenSmooth", 3840, 2160, {312, 0, 312 + 3215, 2160}, 1, true},
        FitCase{"PageSmallerThanTheScene", 930, 700, {0, 37, 930, 37 + 625}, 1, true},
        FitCase{"PhoneInPortrait", 390, 844, {0, 291, 390, 291 + 262}, 1, true},
        FitCase{"NoRoom", 0, 600, {}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A scene with something in every pixel: each pixel's colour says where it is.
TSurface Pattern() {
    TSurface s(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) s.FillSpan(y, x, x + 1, RGB((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255));
    return s;
}

struct Room {
    int width, height;
    std::vector<TColor> pixels;
    Room(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h, 0x123456) {}
    TColor At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

Room PaintAll(const TSurface& scene, int roomWidth, int roomHeight, TSceneScaler& scaler) {
    scaler.SetFit(W, H, roomWidth, roomHeight, FitScene(W, H, roomWidth, roomHeight));
    Room room(roomWidth, roomHeight);
    scaler.Paint(scene, {0, 0, roomWidth, roomHeight}, room.pixels.data(), roomWidth);
    return room;
}

TEST(SceneScaler, CrispBlocksAreTheScenePixelsWithBlackAround) {
    TSurface scene = Pattern();
    TSceneScaler scaler;
    Room room = PaintAll(scene, 2 * W + 10, 2 * H + 4, scaler);  // blocks of 2, 5 and 2 pixels of border
    for (int y = 0; y < room.height; ++y)
        for (int x = 0; x < room.width; ++x) {
            int sx = (x - 5) / 2, sy = (y - 2) / 2;
            bool inside = x >= 5 && y >= 2 && sx < W && sy < H;
            ASSERT_EQ(room.At(x, y), inside ? scene.Pixel(sx, sy) : clBlack) << x << "," << y;
        }
}

TEST(SceneScaler, SmoothScalingKeepsEveryPlainAreaItsExactColour) {
    for (auto [rw, rh] : {std::pair{1920, 1080}, {930, 700}, {390, 844}}) {
        TSurface scene(W, H, clMoneyGreen);
        TSceneScaler scaler;
        Room room = PaintAll(scene, rw, rh, scaler);
        const TRect s = scaler.Fit().Scene;
        for (int y = 0; y < rh; ++y)
            for (int x = 0; x < rw; ++x) ASSERT_EQ(room.At(x, y), s.Contains(x, y) ? clMoneyGreen : clBlack);
    }
}

// A one-pixel stroke anywhere in the scene still shows when the scene is
// shrunk: sampling the nearest pixel would drop some of them altogether.
TEST(SceneScaler, NoStrokeIsLostWhenShrunk) {
    for (int rw : {930, 700, 540}) {
        for (int lineX = 100; lineX < 110; ++lineX) {
            TSurface scene(W, H, clWhite);
            for (int y = 0; y < H; ++y) scene.FillSpan(y, lineX, lineX + 1, clBlack);
            TSceneScaler scaler;
            Room room = PaintAll(scene, rw, H, scaler);
            int y = scaler.Fit().Scene.Top + 10, darkest = 255;
            for (int x = 0; x < rw; ++x)
                if (scaler.Fit().Scene.Contains(x, y)) darkest = std::min(darkest, RedOf(room.At(x, y)));
            // The stroke covers at least half of some room pixel of width S/R.
            EXPECT_LE(darkest, 255 - 255 * rw / W / 2 + 2) << "room " << rw << ", stroke at " << lineX;
        }
    }
}

// Scaled up smoothly, a room pixel wholly inside one scene pixel is that
// pixel's colour: only a block's edge mixes two colours.
TEST(SceneScaler, SmoothUpscaleMixesOnlyOnBlockEdges) {
    TSurface scene = Pattern();
    TSceneScaler scaler;
    Room room = PaintAll(scene, 1920, 1080, scaler);
    const TRect s = scaler.Fit().Scene;
    const int w = s.Right - s.Left, h = s.Bottom - s.Top;
    int pure = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool insideColumn = std::int64_t(x) * W / w == (std::int64_t(x + 1) * W - 1) / w;
            bool insideRow = std::int64_t(y) * H / h == (std::int64_t(y + 1) * H - 1) / h;
            if (!insideColumn || !insideRow) continue;
            ++pure;
            ASSERT_EQ(room.At(s.Left + x, s.Top + y), scene.Pixel(int(std::int64_t(x) * W / w), int(std::int64_t(y) * H / h)));
        }
    EXPECT_GT(pure, w * h / 10);  // at 1.5 times, a third of each row and column
}

// Painting only RoomRect of a change gives the same room as painting it all.
TEST(SceneScaler, RoomRectCoversAllThatAChangeTouches) {
    for (auto [rw, rh] : {std::pair{2 * W, 2 * H}, {1920, 1080}, {930, 700}, {390, 844}}) {
        TSurface scene = Pattern();
        TSceneScaler scaler;
        Room before = PaintAll(scene, rw, rh, scaler);
        for (TRect changed : {TRect{500, 300, 560, 320}, TRect{0, 0, 1, 1}, TRect{W - 3, H - 1, W, H}}) {
            for (int y = changed.Top; y < changed.Bottom; ++y) scene.FillSpan(y, changed.Left, changed.Right, clYellow);
            scaler.Paint(scene, scaler.RoomRect(changed), before.pixels.data(), rw);
            TSceneScaler fresh;
            Room whole = PaintAll(scene, rw, rh, fresh);
            ASSERT_EQ(before.pixels, whole.pixels) << rw << "x" << rh << " after a change at " << changed.Left;
        }
    }
}

TEST(SceneFit, ClicksLandOnTheScenePixelUnderThem) {
    for (auto [rw, rh] : {std::pair{2 * W + 10, 2 * H}, {1920, 1080}, {930, 700}}) {
        TSceneFit fit = FitScene(W, H, rw, rh);
        const TRect s = fit.Scene;
        int x = -1, y = -1;
        ASSERT_TRUE(fit.ToScene(s.Left, s.Top, W, H, x, y));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        ASSERT_TRUE(fit.ToScene(s.Right - 1, s.Bottom - 1, W, H, x, y));
        EXPECT_EQ(x, W - 1);
        EXPECT_EQ(y, H - 1);
        ASSERT_TRUE(fit.ToScene((s.Left + s.Right) / 2, (s.Top + s.Bottom) / 2, W, H, x, y));
        EXPECT_NEAR(x, W / 2, 1);
        EXPECT_NEAR(y, H / 2, 1);
        EXPECT_FALSE(fit.ToScene(s.Left - 1, s.Top, W, H, x, y));
        EXPECT_FALSE(fit.ToScene(s.Left, s.Bottom, W, H, x, y));
    }
}

}  // namespace

