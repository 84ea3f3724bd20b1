// Bombs sink 2 pixels a step, one bomb after another, and are retired
// after sinking past the bottom; the bomb mover keeps the score in range.
#include "game_fixture.h"

using namespace sail;

namespace {

TEST_F(GameTest, ABombIsFirstPaintedAfter100msThenSinks2pxEvery100ms) {
    Key(0, '5');
    RunUntil(99);
    EXPECT_COLOR(Pixel(433, 373), clAqua);
    RunUntil(100);
    // A black disc in the box (428, 368)-(438, 378), its rim in the sea's colour.
    EXPECT_EQ(BombSink[1], 2);
    EXPECT_COLOR(Pixel(433, 373), clBlack);
    EXPECT_COLOR(Pixel(429, 373), clBlack);
    EXPECT_COLOR(Pixel(428, 373), clAqua);
    EXPECT_COLOR(Pixel(433, 368), clAqua);
    EXPECT_COLOR(Pixel(433, 369), clBlack);
    EXPECT_COLOR(Pixel(433, 377), clAqua);
    RunUntil(200);
    EXPECT_EQ(BombSink[1], 4);
    EXPECT_COLOR(Pixel(433, 370), clAqua);  // the old picture is painted out
    EXPECT_COLOR(Pixel(433, 371), clBlack);
    EXPECT_COLOR(Pixel(433, 378), clBlack);
}

struct PaceCase {
    int bombs;
    TMillis at;
    int sunk;  // by the first bomb
};

class BombPace : public GameTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(BombPace, EachBombWaitsItsTurn) {
    const PaceCase& c = GetParam();
    ShipOutOfReach(0);
    Keys(0, std::string(c.bombs, '5'));
    RunUntil(c.at);
    EXPECT_EQ(BombSink[1], c.sunk);
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombPace,
                         ::testing::Values(PaceCase{1, 999, 18}, PaceCase{1, 1000, 20}, PaceCase{3, 2799, 18},
                                           PaceCase{3, 2800, 20}, PaceCase{9, 9000, 20}));

TEST_F(GameTest, ABombIsStepped183TimesThenRetired) {
    ShipOutOfReach(0);
    Key(0, '5');
    RunUntil(18299);
    EXPECT_EQ(BombLive[1], 1);
    EXPECT_EQ(BombSink[1], 364);
    RunUntil(18300);  // the 183rd step takes it past 365; the next pass retires it
    EXPECT_EQ(BombLive[1], 0);
    EXPECT_EQ(BombSink[1], 0);
    EXPECT_EQ(BombCount, 1);
    EXPECT_EQ(RetirePending, 0);
}

TEST_F(GameTest, OfTwoBombsPastTheBottomInOnePassTheLaterRetiresFirst) {
    ShipOutOfReach(0);
    Keys(0, "55");
    // Two bombs: a pass takes 200 ms; both pass 365 in pass 183.
    RunUntil(36600);
    EXPECT_EQ(BombLive[2], 0);
    EXPECT_EQ(BombLive[1], 1);
    EXPECT_EQ(BombSink[1], 366);
    EXPECT_EQ(BombCount, 2);
    RunUntil(36699);
    EXPECT_EQ(BombLive[1], 1);  // one more step to 368 first
    RunUntil(36700);
    EXPECT_EQ(BombLive[1], 0);
    EXPECT_EQ(BombCount, 1);
}

TEST_F(GameTest, TheTenthDropIsAcceptedOnceABombHasRetired) {
    ShipOutOfReach(0);
    Keys(0, "555555555");
    Key(1000, '5');
    RunUntil(1000);
    EXPECT_EQ(LiveBombs(), 9);
    ASSERT_TRUE(RunUntilTrue([&] { return LiveBombs() < 9; }, 200000, 100));
    EXPECT_EQ(BombLive[9], 0);  // the later slot goes first
    EXPECT_EQ(BombCount, 9);
    Key(Now() + 1, '5');
    RunUntil(Now() + 1);
    EXPECT_EQ(BombLive[9], 1);
    EXPECT_EQ(BombSink[9], 0);
    EXPECT_EQ(BombCount, 10);
}

TEST_F(GameTest, ADropAfterTheCurrentSlotIsSteppedInTheSamePass) {
    Key(0, '5');
    Key(150, '5');  // slot 2, while the pass waits on slot 1's step at 200
    RunUntil(299);
    EXPECT_EQ(BombSink[2], 0);
    RunUntil(300);
    EXPECT_EQ(BombSink[1], 4);
    EXPECT_EQ(BombSink[2], 2);
}

struct ScoreCase {
    int set, after;
};

class ScoreRange : public GameTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreRange, TheBombMoverPutsAStrayScoreBackTo20) {
    At(100, [v = GetParam().set] {
        Score = v;
        StateChanges.Bump();
    });
    RunUntil(100);
    EXPECT_EQ(Score, GetParam().after);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:");  // the label is not updated
}

INSTANTIATE_TEST_SUITE_P(Score, ScoreRange,
                         ::testing::Values(ScoreCase{255, 20}, ScoreCase{251, 20}, ScoreCase{-5, 20},
                                           ScoreCase{250, 250}, ScoreCase{0, 0}));

TEST_P(ScoreRange, WithBombsInTheWaterTheResetWaitsForTheEndOfThePass) {
    // Three bombs: a pass steps them at 100, 200 and 300 and only then
    // looks at the score. A score gone astray after the first step stays
    // so through the second.
    ShipOutOfReach(0);
    Keys(0, "555");
    int set = GetParam().set, midPass = 0;
    At(150, [set] { Score = set; });
    At(250, [&] { midPass = Score; });
    RunUntil(301);
    EXPECT_EQ(midPass, set);
    EXPECT_EQ(Score, GetParam().after);
}

TEST_F(GameTest, FiveDropsShowMinusFiveUntilTheNextDropShowsTheReset) {
    Keys(0, "55555");
    RunUntil(0);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:-5");
    RunUntil(500);  // the pass over five bombs has ended
    EXPECT_EQ(Score, 20);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:-5");
    Key(600, '5');
    RunUntil(600);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:15");
}

}  // namespace
