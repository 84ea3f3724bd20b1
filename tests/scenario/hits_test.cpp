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
    int subX, subY, sink;
    bool hit;
};

class HitWindow : public GameTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitWindow, ABombFromTheStartPositionAgainstASubmarine) {
    const HitCase& c = GetParam();
    At(1, [&c] {
        SubY[1] = c.subY;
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
    // At depth 380, x from 382 to 431 and sink from 8 to 18: exactly x
    // 383..430 with sink 10, 12, 14 or 16 explode.
    std::vector<HitCase> cases;
    for (int x : {382, 383, 384, 406, 429, 430, 431})
        for (int sink = 8; sink <= 18; sink += 2)
            cases.push_back({x, 380, sink, x >= 383 && x <= 430 && sink >= 10 && sink <= 16});
    // Only at an odd depth, such as the eighth submarine's of every game
    // (381), can a bomb's top lie exactly 5 pixels above the submarine
    // (sink 10): that is not yet a touch. (At 380, sink 18 puts the bomb's
    // bottom exactly 14 below the submarine's top: no touch either.)
    for (int sink = 8; sink <= 20; sink += 2) cases.push_back({406, 381, sink, sink >= 12 && sink <= 18});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hits, HitWindow, ::testing::ValuesIn(HitCases()), [](const auto& info) {
    return "x" + std::to_string(info.param.subX) + "_y" + std::to_string(info.param.subY) + "_sink" +
           std::to_string(info.param.sink);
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

// A bomb that hits at the submarine's right end lies partly beyond both the
// blast disc and the submarine's box: only painting out the bomb itself
// takes it from the sea.
TEST_F(GameTest, TheExplosionPaintsOutTheHitBombWhereTheBlastNeverReached) {
    Key(0, '5');  // at 4000 the bomb's box is (428, 446)-(438, 456)
    PlaceSubmarine(4050, 1, 383, 450);  // box (383, 450)-(433, 460), blast disc centred at (393, 460)
    RunUntil(4049);
    ASSERT_COLOR(Pixel(435, 451), clBlack);
    RunUntil(4300);
    ASSERT_EQ(SubLive[1], 0) << "no hit";
    EXPECT_EQ(BombLive[1], 0);
    for (int y = 446; y < 456; ++y)
        for (int x = 433; x < 438; ++x) EXPECT_COLOR(Pixel(x, y), clAqua) << "at (" << x << ", " << y << ")";
}

// ---- The blast ------------------------------------------------------------------

struct BlastPoint {
    const char* what;
    int x, y;
    TColor color;
};

// The blast over a submarine at (406, 380): a red disc in (386, 360)-(446,
// 420) and a yellow one with a red rim in (388, 362)-(444, 418).
const BlastPoint BlastPicture[] = {
    {"centre", 416, 390, clYellow},
    {"yellow, left", 392, 390, clYellow},
    {"yellow, right", 440, 390, clYellow},
    {"yellow, top", 416, 366, clYellow},
    {"yellow, bottom", 416, 414, clYellow},
    {"yellow disc's rim, left", 388, 390, clRed},
    {"yellow disc's rim, right", 443, 390, clRed},
    {"red ring, left", 387, 390, clRed},
    {"red ring, top", 416, 361, clRed},
    {"red ring, bottom", 416, 419, clRed},
    {"red ring, right", 445, 390, clRed},
    {"left of the blast", 385, 390, clAqua},
    {"right of the blast", 446, 390, clAqua},
    {"below the blast", 416, 420, clAqua},
    {"by the box's corner, outside the discs", 388, 362, clAqua},
};

class Blast : public GameTest {
protected:
    // A submarine at (406, 380) touched by a bomb from the ship at its
    // start, sunk 10: the explosion begins the moment they are placed.
    void PlaceAHit(TMillis ms) {
        At(ms, [] {
            SubY[1] = 380;
            SubX[1] = 406;
            SubLive[1] = 1;
            PlaceBomb(1, 368, 10);
            StateChanges.Bump();
        });
    }
    // What the blast's points show at a moment.
    std::vector<TColor> Look() {
        std::vector<TColor> seen;
        for (const BlastPoint& p : BlastPicture) seen.push_back(Pixel(p.x, p.y));
        return seen;
    }
    void ExpectBlast(const std::vector<TColor>& seen, const char* when) {
        SCOPED_TRACE(when);
        for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_COLOR(seen[k], BlastPicture[k].color) << BlastPicture[k].what;
    }
};

TEST_F(Blast, ShowsRedAndYellowFor150msThenIsPaintedOut) {
    Key(0, 'x');
    PlaceAHit(1000);
    std::vector<TColor> first, last, after;
    At(1001, [&] { first = Look(); });
    At(1149, [&] { last = Look(); });
    At(1150, [&] { after = Look(); });
    RunUntil(1150);
    ExpectBlast(first, "1 ms after the explosion began");
    ExpectBlast(last, "149 ms after the explosion began");
    ASSERT_EQ(after.size(), std::size(BlastPicture));
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_COLOR(after[k], clAqua) << "150 ms after: " << BlastPicture[k].what;
    EXPECT_EQ(Score, 30);
}

TEST_F(Blast, TheGameStandsStillWhileItShowsThenCatchesUp) {
    // Around the blast: a submarine crossing (a step due every 10 ms), a
    // bomb sinking out of reach (its step due at 6000), the first spawn due
    // at 6000, and a key typed at 6000.
    Key(0, 'x');
    PlaceSubmarine(5900, 2, 1075, 650);
    At(5900, [] {
        PlaceBomb(2, -500, 0);
        StateChanges.Bump();
    });
    PlaceAHit(5950);
    Key(6000, '6');
    auto state = [] {
        return std::vector<int>{StateChanges.Value(), SubX[2], BombSink[2], SpawnDepth, Form1->Shape1.Left(),
                                SubLive[1], Score};
    };
    std::vector<int> begun, during, ending;
    At(5951, [&] { begun = state(); });
    At(6000, [&] { during = state(); });
    At(6099, [&] { ending = state(); });
    int liveAtTheEnd = -1, scoreAtTheEnd = -1;
    At(6100, [&] {
        liveAtTheEnd = SubLive[1];
        scoreAtTheEnd = Score;
    });
    RunUntil(6100);
    // Nothing moved, spawned, sank or steered for 150 ms, and the
    // submarine was still there, under its blast.
    EXPECT_EQ(during, begun);
    EXPECT_EQ(ending, begun);
    ASSERT_EQ(begun.size(), 7u);
    EXPECT_EQ(begun[5], 1);
    EXPECT_EQ(begun[6], 20);
    // Then the explosion ended, and what was held back came at once.
    EXPECT_EQ(liveAtTheEnd, 0);
    EXPECT_EQ(scoreAtTheEnd, 30);
    EXPECT_LT(SubX[2], begun[1]);
    EXPECT_EQ(BombSink[2], 2);
    EXPECT_EQ(SpawnDepth, 30);  // the first spawn, into the slot the explosion freed
    EXPECT_EQ(SubX[1], 1075);
    EXPECT_EQ(Form1->Shape1.Left(), 378);
}

TEST_F(Blast, ABombStepHeldBackByTheExplosionPaintsNothing) {
    // The bomb that hits is dropped, not placed: its next step is already
    // waiting (due at 600) when the explosion takes it out of play at 550.
    Key(0, 'x');
    Key(0, '5');
    PlaceSubmarine(550, 1, 406, 380);  // the bomb has sunk 10 by then
    RunUntil(549);
    ASSERT_EQ(BombSink[1], 10);
    RunUntil(800);
    EXPECT_EQ(Score, 25);
    EXPECT_EQ(BombLive[1], 0);
    EXPECT_EQ(BombSink[1], 0);
    // Where the bomb started and where it was hit: only the sea.
    for (auto [x, y] : {std::pair{433, 371}, {433, 373}, {433, 377}, {433, 381}, {430, 373}})
        EXPECT_COLOR(Pixel(x, y), clAqua) << x << "," << y;
}

TEST_F(Blast, AHitThatIsNoLongerThereIsNotExploded) {
    // The watcher sees a bomb touch a submarine on its way out at the left
    // edge; before the explosion runs, the submarine leaves and its slot is
    // spawned again at the right edge. The newcomer is not blown up.
    Key(0, 'x');
    At(10, [] {
        SubY[1] = 380;
        SubX[1] = -47;
        SubLive[1] = 1;
        PlaceBomb(1, -90, 10);
        StateChanges.Bump();
    });
    At(10, [] {  // the watcher has asked for the explosion by now
        SubLive[1] = 0;
        SubX[1] = -53;  // left
        SubY[1] = 410;
        SubX[1] = 1075;  // and spawned again
        SubLive[1] = 1;
    });
    RunUntil(10);
    EXPECT_EQ(Score, 20);
    EXPECT_EQ(SubLive[1], 1);
    EXPECT_EQ(SubX[1], 1075);
    EXPECT_EQ(BombLive[1], 1);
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
    TMillis end = Now();  // the explosion has taken its time
    RunUntil(end + 100);
    EXPECT_LT(SubX[2], x);  // the other submarine still moves
    Key(end + 101, '5');
    RunUntil(end + 300);
    EXPECT_GT(BombSink[1], 0);  // and new bombs sink
}

}  // namespace
