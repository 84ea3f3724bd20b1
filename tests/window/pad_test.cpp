// A gamepad in the game's real window: SDL's virtual pads, plugged in
// inside the game (virtual_pad.cpp), play as a player's pad would.
#include "game_window.h"
#include "virtual_pads.h"

namespace window_test {
namespace {

// The ship and, below it, the first bomb's path.
constexpr Rect kShipAndBombs{kShipArea.x, kShipArea.y, kShipArea.width, kBombPath.y + kBombPath.height - kShipArea.y};

TEST_F(GameWindow, AVirtualPadSteersDropsAndOpensAndClosesTheHelp) {
    VirtualPads pads;
    ASSERT_NO_FATAL_FAILURE(Launch(KELVARO_BINARY, kGameCaption, pads.Environment(EnvironmentWithout({}))));
    ASSERT_TRUE(pads.Send("plug")) << "the game never opened the virtual pads' pipe" << GameReport();

    // Any button takes the title away: B, pressed and let go in turn until
    // the scene shows (the game may look at its pads only after a while).
    bool held = false;
    Problems left = WaitUntil({0, 0, kClientWidth, kClientHeight}, SceneShowing(0), kReaction, [&] {
        pads.Send(std::string(held ? "release" : "press") + " 1 b");
        held = !held;
    });
    ASSERT_TRUE(left.empty()) << "B on the pad did not show the scene:" << Describe(left) << GameReport();
    pads.Send("release 1 b");

    // Each step is a tap, let go once the game has looked at the pad: seen
    // once, whatever the time the screen takes to read.
    const struct {
        const char* tap;  // let go once the game has seen it: a side held longer would repeat
        Checker done;
        const char* what;
    } steps[] = {
        {"tap 1 dpright", ShipAt(10), "the d-pad's right steers 10 px right"},
        {"nudge 1 leftx -32768", ShipAt(0), "the stick pushed left steers 10 px back"},
        {"tap 1 a", BombBelowTheShip, "the south button drops a bomb"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(pads.Send(step.tap));
        left = WaitUntil(kShipAndBombs, step.done);
        ASSERT_TRUE(left.empty()) << "not so: " << step.what << Describe(left) << GameReport();
    }

    // Start asks for help; the south button closes the first box, Start the second.
    ASSERT_TRUE(pads.Send("press 1 start"));
    std::optional<Window> first = WaitForHelpBox({});
    ASSERT_TRUE(first) << "Start opened no help box" << GameReport();
    ASSERT_TRUE(pads.Send("release 1 start"));
    ASSERT_TRUE(pads.Send("press 1 a"));
    ASSERT_TRUE(WaitUntilGone(*first)) << "the south button did not close the first help box" << GameReport();
    std::optional<Window> second = WaitForHelpBox({*first});
    ASSERT_TRUE(second) << "the second help box did not open" << GameReport();
    ASSERT_TRUE(pads.Send("release 1 a"));
    ASSERT_TRUE(pads.Send("press 1 start"));
    ASSERT_TRUE(WaitUntilGone(*second)) << "Start did not close the second help box" << GameReport();
    ASSERT_TRUE(pads.Send("release 1 start"));

    // A second pad plugged in now steers the same ship.
    ASSERT_TRUE(pads.Send("plug"));
    ASSERT_TRUE(pads.Send("press 2 dpleft"));
    left = WaitUntil(kShipArea, ShipAt(-10));
    EXPECT_TRUE(left.empty()) << "a second pad's d-pad did not steer:" << Describe(left) << GameReport();
}

}  // namespace
}  // namespace window_test
