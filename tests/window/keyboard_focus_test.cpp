// The space bar and the keyboard focus. Space clicks the focused button
// when it comes up, but only a Space that went down in the game's window:
// one held while the keyboard goes to another window is forgotten, whether
// it comes up there or back in the game's window, and so is one that went
// down in the other window. The X server's autorepeat keeps sending a held
// Space as presses to whichever window has the keyboard, so a Space held
// long enough reaches the game's window again as presses.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "x_client.h"

namespace window_test {
namespace {

// Another program's window, clear of the game's, to give the keyboard to.
constexpr Rect kOtherPlace{0, 0, 120, 120};
constexpr Rgb kOtherColour{255, 0, 255};

enum class Step {
    ToOther,         // the other window takes the keyboard
    ToGame,          // the game's window takes it back
    Down,            // Space goes down where the keyboard is
    RepeatedInGame,  // the held Space's autorepeat has reached the game's window
    Up,              // Space comes up where the keyboard is
};

struct Round {
    const char* name;
    std::vector<Step> steps;
};

const Round kRounds[] = {
    {"down in the game's window, up in the other", {Step::Down, Step::ToOther, Step::Up, Step::ToGame}},
    {"down in the game's window, held there and back until it repeats, up in the game's window",
     {Step::Down, Step::ToOther, Step::ToGame, Step::RepeatedInGame, Step::Up}},
    {"down in the other window, held into the game's until it repeats, up there",
     {Step::ToOther, Step::Down, Step::ToGame, Step::RepeatedInGame, Step::Up}},
};

class SpaceAcrossTheFocus : public GameWindow {
protected:
    void TearDown() override {
        if (spaceHeld_) RunTool({"xdotool", "keyup", "space"});  // no later test finds it held
        GameWindow::TearDown();
    }

    void Run(Step step) {
        switch (step) {
            case Step::ToOther: return GiveKeyboard(other_);
            case Step::ToGame: return GiveKeyboard(window_);
            case Step::Down: return Space("keydown", KeyPress);
            case Step::RepeatedInGame:
                ASSERT_TRUE(x_->WaitForKey(window_, KeyPress, "space", Clock::now() + kReaction))
                    << "the held Space's autorepeat did not reach the game's window";
                return;
            case Step::Up: return Space("keyup", KeyRelease);
        }
    }

    // Gives the window the keyboard; what was heard before is forgotten, so
    // that only presses reaching it from now on count.
    void GiveKeyboard(Window w) {
        x_->ForgetKeys();
        ASSERT_TRUE(x_->Focus(w)) << "the window 0x" << std::hex << w << " does not take the keyboard";
        focused_ = w;
    }

    // Presses or lets go of Space, and waits until it has reached the window
    // that has the keyboard.
    void Space(const char* action, int type) {
        std::optional<std::string> failure = RunTool({"xdotool", action, "space"});
        ASSERT_FALSE(failure) << *failure;
        spaceHeld_ = type == KeyPress;
        ASSERT_TRUE(x_->WaitForKey(focused_, type, "space", Clock::now() + kReaction))
            << "xdotool " << action << " space did not reach the window 0x" << std::hex << focused_
            << "; the keyboard is at 0x" << x_->FocusedWindow() << std::dec << ", " << HelpBoxes().size()
            << " help box(es) open" << GameReport();
    }

    Window other_ = 0;
    Window focused_ = 0;
    bool spaceHeld_ = false;
};

TEST_F(SpaceAcrossTheFocus, ASpaceHeldWhileTheKeyboardIsElsewhereClicksNothing) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    std::optional<Window> other =
        x_->CreateCover(kOtherPlace.x, kOtherPlace.y, kOtherPlace.width, kOtherPlace.height, kOtherColour);
    ASSERT_TRUE(other) << "cannot make a window of the test's own";
    other_ = *other;
    x_->ListenToKeys(window_);
    x_->ListenToKeys(other_);
    ASSERT_NO_FATAL_FAILURE(PressKeys({"Tab"}));  // the help button has the focus: Space would click it

    int shipOffset = 0;
    for (const Round& round : kRounds) {
        SCOPED_TRACE(std::string("Space ") + round.name);
        ASSERT_NO_FATAL_FAILURE(GiveKeyboard(window_));
        for (Step step : round.steps) ASSERT_NO_FATAL_FAILURE(Run(step));
        // A 6 typed afterwards moves the ship: the game has taken all of the
        // above by then, and no box opened, which would have taken the 6.
        ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
        shipOffset += 10;
        Problems left = WaitUntil(kShipArea, ShipAt(shipOffset));
        ASSERT_TRUE(left.empty()) << HelpBoxes().size() << " help box(es) open now." << Describe(left)
                                  << GameReport();
        EXPECT_TRUE(HelpBoxes().empty()) << "a help box opened";
    }

    // Space pressed and let go in the game's window clicks the button, as ever.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"space"}));
    EXPECT_TRUE(WaitForHelpBox({})) << "Space in the game's window opened no help box" << GameReport();
}

}  // namespace
}  // namespace window_test
