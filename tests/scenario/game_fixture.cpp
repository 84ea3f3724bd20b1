/*
 * Starts the headless game for each test and queues scripted input and state changes on the
 * backend, to take effect only as the virtual clock runs.
 */
#include "game_fixture.h"

#include <cstdio>

using namespace sail;

void GameTest::SetUp() {
    backend = &InitializeHeadless(Application);
    Application.Title = ApplicationTitle;
    Application.CreateForm(Form1);
}

void GameTest::TearDown() { Application.Shutdown(); }

// `limitMs` is a clock reading, not a duration, and may go untested: from 0 in steps of 100, a
// limit of 250 ends after 200.
bool GameTest::RunUntilTrue(const std::function<bool()>& done, TMillis limitMs, TMillis stepMs) {
    for (TMillis t = Now(); t <= limitMs; t += stepMs) {
        RunUntil(t);
        if (done()) return true;
    }
    return false;
}

void GameTest::Keys(TMillis ms, const std::string& keys) {
    for (char k : keys) Key(ms, k);
}

void GameTest::ClickHelp(TMillis ms) {
    TRect b = Form1->Button1.BoundsRect();
    // The button's place is read now, not at `ms`.
    backend->ClickButtonAt(ms, (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
}

void GameTest::PlaceSubmarine(TMillis ms, int slot, int x, int y) {
    At(ms, [=] {
        SubY[slot] = y;
        SubX[slot] = x;
        // Set last, so a live slot already has its position.
        SubLive[slot] = 1;
        StateChanges.Bump();
    });
}

int GameTest::LiveBombs() {
    int n = 0;
    for (int s = 1; s <= Slots; ++s) n += BombLive[s] == 1;
    return n;
}

int GameTest::LiveSubs() {
    int n = 0;
    for (int s = 1; s <= Slots; ++s) n += SubLive[s] == 1;
    return n;
}

std::string ColorName(TColor c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", RedOf(c), GreenOf(c), BlueOf(c));
    return text;
}
