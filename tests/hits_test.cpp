// Hits: a bomb that touches a submarine blows it up, frees its slot, takes
// the bomb out of play and adds 10; nothing of either stays in the sea.
#include "game_fixture.h"

using namespace sail;

namespace {

// Puts a bomb into a slot as a drop from the ship at `left` would, already
// sunk by `sink`, on the UI thread.
void PlaceBomb(int slot, int left, int sink) {
    BombSink[slot] = sink;
    BombX[slot] = left;
    BombY[slot] = 336;
    BombCount += 1;
    BombLive[slot] = 1;
}

struct HitCase {
    int subX, sink;
    bool hit;
};

class HitWindow : public GameTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitWindow, ABombFromTheStartPositionAgainstASubmarineAt380) {
    const HitCase& c = GetParam();
    At(1, [&c] {
        SubY[1] = 380;
        SubX[1] = c.subX;
        SubLive[1] = 1;
        PlaceBomb(1, 368, c.sink);
        StateChanges.Bump();
    });
    RunUntil(1);  // the watcher tests before anything moves
    EXPECT_EQ(Score, c.hit ? 30 : 20);
    EXPECT_EQ(SubLive[1], c.hit ? 0 : 1);
}

std::vector<HitCase> HitCases() {
    // x from 382 to 431 and sink from 8 to 18: exactly x 383..430 with
    // sink 10, 12, 14 or 16 explode.
    std::vector<HitCase> cases;
    for (int x : {382, 383, 384, 406, 429, 430, 431})
        for (int sink = 8; sink <= 18; sink += 2)
            cases.push_back({x, sink, x >= 383 && x <= 430 && sink >= 10 && sink <= 16});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hits, HitWindow, ::testing::ValuesIn(HitCases()), [](const auto& info) {
    return "x" + std::to_string(info.param.subX) + "_sink" + std::to_string(info.param.sink);
});

// Every pixel of the sea, bar the score label, shows the sea's colour.
int StrayPixelsInTheSea(TSurface& s, const TRect& label) {
    int stray = 0;
    for (int y = 361; y < 720; ++y)
        for (int x = 1; x < 1072; ++x)
            if (!label.Contains(x, y) && s.Pixel(x, y) != clAqua) ++stray;
    return stray;
}

TEST_F(GameTest, OneDropOneHitFromTheStart) {
    // The first submarine passes under the ship about 7.1 s after start.
    Key(6500, '5');
    ASSERT_TRUE(RunUntilTrue([] { return Score == 25; }, 7500));
    EXPECT_EQ(Form1->Label3.Caption(), "Score:25");
    // The submarine's slot is free at (0, 0); the bomb is out of play.
    EXPECT_EQ(SubLive[1], 0);
    EXPECT_EQ(SubX[1], 0);
    EXPECT_EQ(SubY[1], 0);
    EXPECT_EQ(BombLive[1], 0);
    EXPECT_EQ(BombSink[1], 0);
    EXPECT_EQ(BombCount, 1);
    // Nothing of the blast, the submarine or the bomb is left.
    EXPECT_EQ(StrayPixelsInTheSea(Form1->Surface(), Form1->Label3.BoundsRect()), 0);
}

TEST_F(GameTest, NineBombsInReachMakeOneExplosionAndFreeTheirCount) {
    Keys(0, "555555555");
    // A submarine right where the nine bombs are: all of them touch it.
    PlaceSubmarine(1, 1, 406, 366);
    RunUntil(1);
    EXPECT_EQ(Score, 20 - 9 * 5 + 10);
    EXPECT_EQ(SubLive[1], 0);
    EXPECT_EQ(BombLive[1], 0);  // the bomb that hit, and only that one
    EXPECT_EQ(LiveBombs(), 8);
    EXPECT_EQ(BombCount, 9);
    Key(2, '5');
    RunUntil(2);
    EXPECT_EQ(BombLive[1], 1);
    EXPECT_EQ(LiveBombs(), 9);
}

struct FreeSlotCase {
    const char* name;
    int live, x;
    bool hit;
};

class FreeSlots : public GameTest, public ::testing::WithParamInterface<FreeSlotCase> {};

TEST_P(FreeSlots, OnlyALiveSubmarineCanBeHit) {
    // A bomb dropped with the ship far left reaches where submarines leave.
    const FreeSlotCase& c = GetParam();
    At(1, [&c] {
        SubY[1] = 380;
        SubX[1] = c.x;
        SubLive[1] = c.live;
        PlaceBomb(1, -90, 10);
        StateChanges.Bump();
    });
    RunUntil(1);
    EXPECT_EQ(Score, c.hit ? 30 : 20);
}

INSTANTIATE_TEST_SUITE_P(Hits, FreeSlots,
                         ::testing::Values(FreeSlotCase{"LeftTheSea", 0, -53, false},
                                           FreeSlotCase{"StillCrossing", 1, -47, true},
                                           FreeSlotCase{"BlownUp", 0, 0, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GameTest, TheGameGoesOnAfterAnExplosion) {
    PlaceSubmarine(0, 2, 1075, 600);
    PlaceSubmarine(1, 1, 406, 366);
    Key(1, '5');
    RunUntil(1);
    ASSERT_EQ(Score, 25);
    int x = SubX[2];
    RunUntil(100);
    EXPECT_LT(SubX[2], x);  // the other submarine still moves
    Key(101, '5');
    RunUntil(300);
    EXPECT_GT(BombSink[1], 0);  // and new bombs sink
}

}  // namespace
