// The scene in a backend's room: what is painted and what the backend is
// told to send when the room or the scene changes, clipping, the canvas's
// byte order, several buffers, and where a click lands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "scene_view.h"

namespace {

constexpr TColor kUnpainted = 0x123456;

// A backend's pixels, every one unpainted to begin with.
struct Pixels {
    int width, height, pitch;
    std::vector<TColor> words;
    Pixels(int w, int h, int extra = 0) : width(w), height(h), pitch(w + extra), words(std::size_t(pitch) * h, kUnpainted) {}
    TRoom Room(TPixelOrder order = TPixelOrder::Xrgb) { return {words.data(), pitch, width, height, order}; }
    TColor At(int x, int y) const { return words[std::size_t(y) * pitch + x]; }
};

// A scene of 10 x 5 with a dark grey edge and a red pixel at (4, 2).
TSurface Scene() {
    TSurface s(10, 5, RGB(40, 40, 40));
    s.FillSpan(2, 4, 5, clRed);
    return s;
}

TEST(SceneView, ANewRoomIsPaintedAndSentWholeThenOnlyWhatChanged) {
    TSurface scene = Scene();
    Pixels pixels(24, 10);  // twice the scene would fit: crisp 2 x 2 blocks, 2 black columns either side
    TSceneView view;

    std::vector<TRect> first = view.Show(scene, {{4, 2, 5, 3}}, pixels.Room());
    EXPECT_EQ(first, (std::vector<TRect>{{0, 0, 24, 10}})) << "a new room goes to the screen whole";
    EXPECT_EQ(pixels.At(0, 0), clBlack);
    EXPECT_EQ(pixels.At(23, 9), clBlack);
    EXPECT_EQ(pixels.At(2, 0), RGB(40, 40, 40));
    EXPECT_EQ(pixels.At(2 + 8, 4), clRed);
    EXPECT_EQ(pixels.At(2 + 9, 5), clRed);

    scene.FillSpan(0, 0, 1, clBlue);
    scene.FillSpan(2, 4, 5, clLime);
    std::fill(pixels.words.begin(), pixels.words.end(), kUnpainted);
    std::vector<TRect> next = view.Show(scene, {{4, 2, 5, 3}}, pixels.Room());
    EXPECT_EQ(next, (std::vector<TRect>{{10, 4, 12, 6}})) << "the changed pixel's block alone";
    EXPECT_EQ(pixels.At(10, 4), clLime);
    EXPECT_EQ(pixels.At(2, 0), kUnpainted) << "a change not told is not painted";

    // The room grows: refitted, everything again.
    Pixels larger(34, 15);
    EXPECT_EQ(view.Show(scene, {}, larger.Room()), (std::vector<TRect>{{0, 0, 34, 15}}));
    EXPECT_EQ(larger.At(2, 0), clBlue) << "3 x 3 blocks from column 2";
    // So does a scene of another size in the same room: 2 x 2 blocks, rows 2 to 12.
    TSurface wider(17, 5, clWhite);
    EXPECT_EQ(view.Show(wider, {{0, 0, 1, 1}}, larger.Room()), (std::vector<TRect>{{0, 0, 34, 15}}));
    EXPECT_EQ(larger.At(0, 2), clWhite);
    EXPECT_EQ(larger.At(0, 1), clBlack);
}

TEST(SceneView, ChangesBeyondTheSceneOrTheRoomAreClipped) {
    TSurface scene = Scene();
    Pixels pixels(24, 10, 3);  // a pitch wider than the room: nothing may spill into it
    TSceneView view;
    view.Show(scene, {}, pixels.Room());
    const struct {
        const char* what;
        TRect changed;
        std::vector<TRect> sent;
    } cases[] = {
        {"half off the scene's right", {8, 0, 30, 1}, {{18, 0, 22, 2}}},
        {"wholly off it", {20, 20, 30, 30}, {}},
        {"left of it", {-5, -5, 1, 1}, {{2, 0, 4, 2}}},
        {"empty", {3, 3, 3, 4}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(view.RoomRects({c.changed}), c.sent) << c.what;
    view.PaintRoom(scene, {{0, 0, 100, 100}}, pixels.Room());
    for (int y = 0; y < 10; ++y)
        for (int x = 24; x < 27; ++x) ASSERT_EQ(pixels.At(x, y), kUnpainted) << "painted past the room at " << x << "," << y;
}

TEST(SceneView, ACanvasGetsItsBytesRedGreenBlueOpaque) {
    TSurface scene = Scene();
    Pixels pixels(10, 5);
    TSceneView view;
    view.Show(scene, {}, pixels.Room(TPixelOrder::Rgba));
    unsigned char bytes[4];
    std::memcpy(bytes, &pixels.words[2 * 10 + 4], 4);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{255, 0, 0, 255}));
    std::memcpy(bytes, &pixels.words[0], 4);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{40, 40, 40, 255}));
}

// Wayland's way: each buffer is brought up to date with the rectangles
// that changed since it was last shown, and ends as a single room would.
TEST(SceneView, EachOfSeveralBuffersIsBroughtUpToDateByItsOwnStaleRects) {
    TSurface scene = Scene();
    TSceneView view;
    Pixels a(20, 10), b(20, 10);
    ASSERT_TRUE(view.Fit(scene, 20, 10));
    view.PaintRoom(scene, {{0, 0, 20, 10}}, a.Room());
    scene.FillSpan(0, 0, 2, clBlue);
    std::vector<TRect> firstChange = view.RoomRects({{0, 0, 2, 1}});
    view.PaintRoom(scene, {{0, 0, 20, 10}}, b.Room());  // b: new, painted whole
    scene.FillSpan(4, 9, 10, clYellow);
    std::vector<TRect> secondChange = view.RoomRects({{9, 4, 10, 5}});
    std::vector<TRect> staleInA = firstChange;
    staleInA.insert(staleInA.end(), secondChange.begin(), secondChange.end());
    EXPECT_FALSE(view.Fit(scene, 20, 10));
    view.PaintRoom(scene, staleInA, a.Room());
    view.PaintRoom(scene, secondChange, b.Room());
    EXPECT_EQ(a.words, b.words);
    EXPECT_EQ(a.At(0, 0), clBlue);
    EXPECT_EQ(a.At(19, 9), clYellow);
}

// Clicks land on the scene pixel under them; off the scene (the black
// around it) and before anything is shown, nowhere.
TEST(SceneView, AClickLandsOnTheScenePixelUnderItOrNowhere) {
    TSceneView view;
    EXPECT_EQ(view.ToScene(5, 5), TScenePoint{}) << "nothing fitted yet";
    TSurface scene = Scene();
    Pixels pixels(24, 10);
    view.Show(scene, {}, pixels.Room());
    const struct {
        int x, y;
        TScenePoint at;
    } cases[] = {
        {2, 0, {0, 0}}, {3, 1, {0, 0}}, {10, 4, {4, 2}}, {21, 9, {9, 4}},
        {1, 5, {-1, -1}}, {22, 5, {-1, -1}}, {5, 10, {-1, -1}}, {-1, -1, {-1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(view.ToScene(c.x, c.y), c.at) << c.x << "," << c.y;
    EXPECT_EQ(view.SceneInRoom(), (TRect{2, 0, 22, 10}));

    // A minimised window's room is empty: a click no longer lands where
    // the last room had the scene.
    view.ShowAll(scene, TRoom{});
    EXPECT_EQ(view.ToScene(10, 4), TScenePoint{});
}

// The rooms a backend asks for when the whole window's pixels cannot be
// had: largest first, the window's shape, never below the scene's size
// unless the window is smaller.
TEST(RoomsToTry, ShrinkFromTheWindowToTheScene) {
    const struct {
        int width, height;
        std::vector<TSize> rooms;
    } cases[] = {
        {1073, 721, {{1073, 721}}},
        {800, 600, {{800, 600}}},
        {1500, 1000, {{1500, 1000}, {1125, 750}, {1073, 721}}},
        {8000, 800, {{8000, 800}, {1073, 721}}},
        {0, 600, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomsToTry(c.width, c.height, 1073, 721), c.rooms) << c.width << " x " << c.height;
    std::vector<TSize> huge = RoomsToTry(8000, 8000, 1073, 721);
    ASSERT_GT(huge.size(), 2u);
    for (std::size_t i = 1; i < huge.size(); ++i)
        EXPECT_LT(huge[i].Width * std::int64_t(huge[i].Height), huge[i - 1].Width * std::int64_t(huge[i - 1].Height));
}

}  // namespace
