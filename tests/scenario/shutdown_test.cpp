// Closing the window at any moment: every worker ends, pending steps and
// hand-offs are dropped, and nothing touches the window once it is gone.
#include "game_fixture.h"

using namespace sail;

namespace {

TEST_F(GameTest, CloseWithABombStepPending) {
    Key(0, '5');
    backend->CloseWindowAt(50);
    RunUntil(1000);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(Now(), 50);
    Application.Shutdown();  // joins all four workers
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(BombSink[1], 0);  // the step never ran
    EXPECT_EQ(StopFlag, 1);
}

TEST_F(GameTest, CloseWhileEveryWorkerIsIdle) {
    Key(0, 'x');
    backend->CloseWindowAt(3000);
    RunUntil(10000);
    EXPECT_EQ(Now(), 3000);
    Application.Shutdown();
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(GameTest, CloseWithTheHelpBoxOpen) {
    ClickHelp(7000);
    backend->CloseWindowAt(7500);
    backend->CloseMessageBoxAt(60000);  // nobody presses OK
    RunUntil(70000);
    EXPECT_EQ(Now(), 7500);
    ASSERT_EQ(backend->Boxes.size(), 1u);  // the second box never opens
    Application.Shutdown();
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(GameTest, CloseWithAnExplosionHandedOver) {
    Key(0, '5');
    PlaceSubmarine(0, 1, 406, 366);
    backend->CloseWindowAt(0);  // right after the watcher asked for the explosion
    RunUntil(100);
    Application.Shutdown();
    EXPECT_EQ(Score, 15);  // the explosion never ran
}

TEST_F(GameTest, CloseWhileTheBlastShows) {
    Key(0, '5');
    PlaceSubmarine(500, 1, 406, 380);  // hit at once: the blast shows from 500 to 650
    backend->CloseWindowAt(560);
    TColor blast = clBlack;
    At(550, [&] { blast = Pixel(416, 390); });
    RunUntil(1000);
    EXPECT_EQ(blast, clYellow);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(Now(), 560);  // the close request did not wait for the blast
    Application.Shutdown();
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(GameTest, CloseWithNineBombsSinkingAndSubmarinesCrossing) {
    Keys(0, "555555555");
    for (int s = 1; s <= 9; ++s) PlaceSubmarine(0, s, 1075 + 40 * s, 400 + 30 * s);
    backend->CloseWindowAt(2345);
    RunUntil(5000);
    Application.Shutdown();
    EXPECT_EQ(Form1, nullptr);
}

}  // namespace
