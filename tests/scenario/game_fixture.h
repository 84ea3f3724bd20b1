// A whole game, headless, on virtual time: the real window class and its
// real worker threads, with keys and clicks scripted at chosen moments.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "sail.h"

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the game until the virtual clock reads `ms` (from the start).
    void RunUntil(TMillis ms) { Application.RunUntilMs(ms); }
    TMillis Now() { return Application.Now() / 1000; }
    // Runs the game in steps of `stepMs` until `done` holds; false if it
    // still does not hold at `limitMs`.
    bool RunUntilTrue(const std::function<bool()>& done, TMillis limitMs, TMillis stepMs = 10);

    // Input at a moment, in ms from the start; the game gets it when it runs.
    void Key(TMillis ms, char key) { backend->TypeKey(ms, key); }
    // One key's down, repeat or up alone, as a desktop reports it.
    void KeyAt(TMillis ms, TKey key, TKeyAction action, unsigned mods = kModNone) {
        backend->KeyAt(ms, {key, action, mods});
    }
    void Keys(TMillis ms, const std::string& keys);  // all at the same moment
    void ClickHelp(TMillis ms);
    // Steers the ship 500 px left, off the window: its bombs sink where no
    // submarine can reach them.
    void ShipOutOfReach(TMillis ms) { Keys(ms, std::string(50, '4')); }
    void At(TMillis ms, std::function<void()> call) { backend->CallAt(ms, std::move(call)); }

    // Puts a submarine into a slot as the spawner would, on the UI thread.
    void PlaceSubmarine(TMillis ms, int slot, int x, int y);

    TColor Pixel(int x, int y) { return sail::Form1->Surface().Pixel(x, y); }
    int LiveBombs();
    int LiveSubs();

    THeadlessBackend* backend = nullptr;
};

// A colour as text in failure messages.
std::string ColorName(TColor c);
#define EXPECT_COLOR(actual, expected) EXPECT_EQ(ColorName(actual), ColorName(expected))
#define ASSERT_COLOR(actual, expected) ASSERT_EQ(ColorName(actual), ColorName(expected))
