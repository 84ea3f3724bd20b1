// Long play with a restless player: keys all the time, the help button, its
// boxes left open for a while. After every moment the game's counts stay
// true, nothing gets stuck, and memory does not grow.
#include <cstdlib>
#include <fstream>
#include <random>

#include "game_fixture.h"

using namespace sail;

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// An hour by default; KELVARO_SOAK_HOURS=24 for the long run.
TMillis SoakMs() {
    const TMillis hour = 60 * 60 * 1000;
    if (const char* hours = std::getenv("KELVARO_SOAK_HOURS")) return TMillis(std::atof(hours) * hour);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return hour / 6;  // ten minutes are enough for the sanitizers to find a race
#else
    return hour;
#endif
}

TEST_F(GameTest, LongPlayKeepsTheGameWhole) {
    const TMillis length = SoakMs();
    std::minstd_rand player(7);
    int spawns = 0, hits = 0, drops = 0, helps = 0;
    int lastX = 0, lastScore = 20;
    long settledKiB = 0;
    for (TMillis t = 50; t <= length; t += 50) {
        unsigned roll = player() % 1000;
        if (roll < 250) {
            // Keep the ship over the sea; drop and steer at random.
            int left = Form1->Shape1.Left();
            char key = "4566x 5"[player() % 7];
            if (left < 100 && key == '4') key = '6';
            if (left > 900 && key == '6') key = '4';
            Key(t, key);
            drops += key == '5';
        } else if (roll < 252 && Form1->Button1.Visible()) {
            ClickHelp(t);
            backend->CloseMessageBoxAt(t + TMillis(player() % 3000));
            backend->CloseMessageBoxAt(t + 3000 + TMillis(player() % 3000));
            ++helps;
        }
        RunUntil(t);
        // At every quiet moment:
        ASSERT_EQ(BombCount, 1 + LiveBombs()) << "at " << Now();
        ASSERT_EQ(BombLive[10], 0);
        ASSERT_EQ(SubLive[10], 0);
        if (LiveBombs() == 0) {  // the bomb mover has had its pass since the last change
            ASSERT_GE(Score, 0) << "at " << Now();
            ASSERT_LE(Score, 250) << "at " << Now();
        }
        hits += Score == lastScore + 10;
        lastScore = Score;
        spawns += SubLive[1] == 1 && SubX[1] > lastX;
        lastX = SubX[1];
        if (settledKiB == 0 && Now() >= length / 6) settledKiB = ResidentKiB();
        if (backend->Boxes.size() > 100) backend->ForgetClosedBoxes();
    }
    // The whole stretch was played: submarines kept coming, bombs kept hitting.
    EXPECT_GT(spawns, int(length / 6000 / 2));
    EXPECT_GT(hits, int(length / 360000));
    EXPECT_GT(drops, int(length / 36000));
    EXPECT_GT(helps, 0);
    // What the game holds does not grow with time. (The sanitizers keep
    // freed memory and shadow memory of their own: no measure there.)
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(ResidentKiB() - settledKiB, 1024) << "resident memory grew";
#else
    (void)settledKiB;
#endif
}

}  // namespace
