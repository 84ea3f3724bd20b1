// Submarines: one every 6 s at depths that follow the same walk in every
// game, 6 px left a step, one step per 10 ms shared by all of them.
#include "game_fixture.h"

using namespace sail;

namespace {

const std::vector<int> FirstTenTops = {380, 410, 441, 514, 554, 597, 660, 381, 419, 467};

// The tops of the submarines spawned up to `untilMs`, in spawn order. A
// spawn puts a submarine at x = 1075; the first step comes 10 ms later.
std::vector<int> SpawnedTops(GameTest* game, TMillis untilMs, const std::function<void(TMillis)>& run) {
    (void)game;
    std::vector<int> tops;
    for (TMillis t = 6000; t <= untilMs; t += 6000) {
        run(t);
        for (int s = 1; s <= Slots; ++s)
            if (SubLive[s] == 1 && SubX[s] == 1075) tops.push_back(SubY[s]);
    }
    return tops;
}

TEST_F(GameTest, TheFirstTenSubmarinesComeAtTheSameDepthsInEveryGame) {
    auto tops = SpawnedTops(this, 60000, [this](TMillis t) { RunUntil(t); });
    EXPECT_EQ(tops, FirstTenTops);
}

// The walk starts again only once the depth is past 300. The 231st spawn
// leaves it at exactly 300: the 232nd submarine comes at 680, the next at 381.
TEST_F(GameTest, TheDepthWalkRestartsOnlyPast300) {
    std::vector<int> tops;
    At(100, [&tops] {
        for (int n = 1; n <= 233; ++n) {
            Form1->Timer2Timer();  // the spawn step, with slot 1 free each time
            tops.push_back(SubY[1]);
            SubLive[1] = 0;
        }
    });
    RunUntil(100);
    ASSERT_EQ(tops.size(), 233u);
    EXPECT_EQ(std::vector<int>(tops.begin(), tops.begin() + 10), FirstTenTops);
    EXPECT_EQ(tops[230], 622);  // the 231st
    EXPECT_EQ(tops[231], 680);
    EXPECT_EQ(tops[232], 381);
}

TEST_F(GameTest, AFullTableDelaysSpawnsButKeepsTheirDepths) {
    // Nine slow submarines far to the right fill the table for a while.
    for (int s = 1; s <= 9; ++s) PlaceSubmarine(0, s, 1500 + 10 * s, 690);
    auto tops = SpawnedTops(this, 150000, [this](TMillis t) { RunUntil(t); });
    ASSERT_GE(tops.size(), FirstTenTops.size());
    tops.resize(FirstTenTops.size());
    EXPECT_EQ(tops, FirstTenTops);
}

TEST_F(GameTest, TheFirstSpawnTakesSlotOneAfterSixSeconds) {
    RunUntil(5999);
    EXPECT_EQ(LiveSubs(), 0);
    RunUntil(6000);
    EXPECT_EQ(SubLive[1], 1);
    EXPECT_EQ(SubX[1], 1075);
    EXPECT_EQ(SubY[1], 380);
    EXPECT_EQ(SpawnDepth, 30);
    EXPECT_FALSE(Form1->Image1.Visible());
}

TEST_F(GameTest, WithNineLiveASpawnOnlyEndsTheTitle) {
    for (int s = 1; s <= 9; ++s) PlaceSubmarine(0, s, 5000, 400 + 20 * s);
    RunUntil(6000);
    EXPECT_EQ(SpawnDepth, 0);  // no number drawn
    EXPECT_EQ(SubLive[10], 0);
    for (int s = 1; s <= 9; ++s) EXPECT_LT(SubX[s], 5000);
    EXPECT_FALSE(Form1->Image1.Visible());
    EXPECT_TRUE(Form1->Button1.Visible());
}

TEST_F(GameTest, ALoneSubmarineIsASilverCapsuleMoving6pxEvery10ms) {
    Key(0, 'x');
    PlaceSubmarine(0, 1, 1075, 380);
    RunUntil(10);
    EXPECT_EQ(SubX[1], 1069);
    EXPECT_COLOR(Pixel(1069, 385), clBlack);  // the left end's outline
    EXPECT_COLOR(Pixel(1071, 385), clSilver);
    RunUntil(500);  // 50 steps: x = 775
    EXPECT_EQ(SubX[1], 775);
    EXPECT_EQ(SubY[1], 380);
    struct Point {
        const char* what;
        int x, y;
        TColor color;
    } points[] = {
        {"left end, outline", 775, 385, clBlack},
        {"left end, rounded corner", 775, 380, clAqua},
        {"left end, inside", 778, 385, clSilver},
        {"body, top outline", 800, 380, clBlack},
        {"body, bottom outline", 800, 389, clBlack},
        {"body, inside", 800, 385, clSilver},
        {"right end, outline", 824, 385, clBlack},
        {"right end, rounded corner", 824, 380, clAqua},
        {"just past the right end", 825, 385, clAqua},
        {"where it was a step ago", 830, 385, clAqua},
        {"the margin above, painted out", 800, 372, clAqua},
        {"below it", 800, 390, clAqua},
    };
    for (const Point& p : points) EXPECT_COLOR(Pixel(p.x, p.y), p.color) << p.what;
}

TEST_F(GameTest, ASubmarineMakes188StepsThenLeaves) {
    PlaceSubmarine(0, 1, 1075, 380);
    RunUntil(1870);
    EXPECT_EQ(SubX[1], -47);
    EXPECT_EQ(SubLive[1], 1);
    RunUntil(1880);
    EXPECT_EQ(SubX[1], -53);
    EXPECT_EQ(SubY[1], 380);
    EXPECT_EQ(SubLive[1], 0);
    RunUntil(2000);
    EXPECT_EQ(SubX[1], -53);  // no more steps
}

struct PaceCase {
    int subs;
    TMillis at;
    int moved;  // by each
};

class SubmarinePace : public GameTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(SubmarinePace, LiveSubmarinesStepInTurnInSlotOrder) {
    const PaceCase& c = GetParam();
    for (int s = 1; s <= c.subs; ++s) PlaceSubmarine(0, s, 1075, 380 + 30 * s);
    RunUntil(c.at);
    for (int s = 1; s <= c.subs; ++s) EXPECT_EQ(1075 - SubX[s], c.moved) << "slot " << s;
}

INSTANTIATE_TEST_SUITE_P(Submarines, SubmarinePace,
                         ::testing::Values(PaceCase{1, 100, 60}, PaceCase{2, 200, 60}, PaceCase{3, 300, 60},
                                           PaceCase{9, 900, 60}));

TEST_F(GameTest, TwoSubmarinesAlternate) {
    PlaceSubmarine(0, 1, 1075, 400);
    PlaceSubmarine(0, 2, 1075, 450);
    std::vector<std::pair<int, int>> seen;
    for (TMillis t = 10; t <= 40; t += 10) {
        RunUntil(t);
        seen.push_back({SubX[1], SubX[2]});
    }
    std::vector<std::pair<int, int>> expected = {{1069, 1075}, {1069, 1069}, {1063, 1069}, {1063, 1063}};
    EXPECT_EQ(seen, expected);
}

TEST_F(GameTest, AStepForAFreedSlotPaintsNothing) {
    // An explosion frees the slot while the animator waits for its step.
    Key(0, 'x');
    PlaceSubmarine(0, 1, 500, 400);
    At(5, [] {
        SubLive[1] = 0;
        SubX[1] = 0;
        SubY[1] = 0;
    });
    RunUntil(4);
    TColor corner[3] = {Pixel(0, 0), Pixel(5, 5), Pixel(20, 9)};
    RunUntil(50);
    EXPECT_EQ(SubX[1], 0);
    EXPECT_EQ(SubLive[1], 0);
    EXPECT_COLOR(Pixel(0, 0), corner[0]);
    EXPECT_COLOR(Pixel(5, 5), corner[1]);
    EXPECT_COLOR(Pixel(20, 9), corner[2]);
}

// A step paints the sea over the old picture and a margin of 10 above and to
// the left of it: a bomb sinking just above a passing submarine is wiped
// out there until its own next step paints it again.
TEST_F(GameTest, ASubmarineStepWipesABombJustAboveIt) {
    Key(0, '5');  // at 2000 the bomb's box is (428, 406)-(438, 416), out of reach of a hit
    PlaceSubmarine(2000, 1, 454, 416);
    RunUntil(2000);
    ASSERT_COLOR(Pixel(433, 410), clBlack);
    RunUntil(2150);  // the submarine has passed under the bomb, which was painted again at 2100
    ASSERT_LT(SubX[1], 428 - 50);
    EXPECT_EQ(SubLive[1], 1);
    EXPECT_EQ(BombLive[1], 1);
    for (int y = 400; y < 416; ++y)
        for (int x = 426; x < 440; ++x) EXPECT_COLOR(Pixel(x, y), clAqua) << "at (" << x << ", " << y << ")";
}

}  // namespace
