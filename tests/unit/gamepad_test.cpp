// The gamepads' rules (gamepad.h), one table for every backend: what each
// change of a pad means to the game's window and to an open box, and a
// held side's repeats, on a clock the test moves.
#include "gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Describe(TEventQueue& events) {
    std::string out;
    for (TInputEvent e; events.Pop(e);) {
        switch (e.kind) {
            case TInputEvent::Char: out += e.ch ? std::string(1, e.ch) : "<press>"; break;
            case TInputEvent::PressButton: out += "<button>"; break;
            case TInputEvent::CloseBox: out += "<close>"; break;
            default: out += "<other>"; break;
        }
    }
    return out;
}

constexpr auto Main = TKeyTarget::Main, Box = TKeyTarget::Box;

TPadState Buttons(unsigned held) { return {held, 0}; }
TPadState Stick(float x) { return {0, x}; }
const TPadState kReleased{};

// One change of one pad, at a moment in ms, and what it gives.
struct Step {
    TMillis ms;
    int pad;
    TPadState state;
    TKeyTarget target;
    std::string gives;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const Case kCases[] = {
    {"DpadLeftSteersAs4", {{0, 1, Buttons(kPadLeft), Main, "4"}}},
    {"DpadRightSteersAs6", {{0, 1, Buttons(kPadRight), Main, "6"}}},
    {"StickPastAThirdSteers", {{0, 1, Stick(-0.34f), Main, "4"}, {10, 2, Stick(0.34f), Main, "6"}}},
    {"StickWithinAThirdDoesNot", {{0, 1, Stick(-0.32f), Main, ""}, {10, 2, Stick(0.32f), Main, ""}}},
    {"StickThenDpadTheSameSideIsOnePress", {{0, 1, Stick(-1), Main, "4"}, {10, 1, {kPadLeft, -1}, Main, ""}}},
    {"SouthDropsAs5", {{0, 1, Buttons(kPadSouth), Main, "5"}}},
    {"StartPressesTheButton", {{0, 1, Buttons(kPadStart), Main, "<button>"}}},
    {"OtherButtonsPressAKeyThatTypesNothing",
     {{0, 1, Buttons(kPadEast), Main, "<press>"},
      {10, 1, Buttons(kPadEast | kPadNorth), Main, "<press>"},
      {20, 2, Buttons(kPadUp), Main, "<press>"},
      {30, 3, Buttons(kPadLeftTrigger | kPadBack), Main, "<press>"}}},
    {"AButtonHeldOrReleasedGivesNothingMore",
     {{0, 1, Buttons(kPadSouth), Main, "5"}, {10, 1, Buttons(kPadSouth), Main, ""}, {20, 1, kReleased, Main, ""}}},
    {"ABoxClosesOnSouthOrStartAlone",
     {{0, 1, Buttons(kPadSouth), Box, "<close>"},
      {10, 1, kReleased, Box, ""},
      {20, 1, Buttons(kPadStart), Box, "<close>"},
      {30, 1, Buttons(kPadStart | kPadLeft | kPadEast), Box, ""},
      {40, 2, Stick(1), Box, ""}}},
    {"SeveralPadsAllSteer",
     {{0, 1, Buttons(kPadLeft), Main, "4"}, {10, 2, Buttons(kPadLeft), Main, "4"}, {20, 3, Stick(1), Main, "6"}}},
    {"APadThatGoesLetsGo", {{0, 1, Buttons(kPadSouth), Main, "5"}, {10, 1, kReleased, Main, ""},
                            {20, 1, Buttons(kPadSouth), Main, "5"}}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PadCases : public ::testing::TestWithParam<Case> {};

TEST_P(PadCases, GiveWhatTheKeysWould) {
    TPads pads;
    for (const Step& s : GetParam().steps) {
        TEventQueue out;
        pads.Update(s.pad, s.state, s.ms * 1000, s.target, out);
        EXPECT_EQ(Describe(out), s.gives) << "at " << s.ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Pads, PadCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A pad's changes at moments, then every repeat until `untilMs`: what the
// window got at each moment it got something.
struct Timeline {
    TPads pads;
    std::string got;  // "ms:chars " for each moment with something
    TKeyTarget target = Main;

    void Note(TMicros at, TEventQueue& out) {
        std::string what = Describe(out);
        if (!what.empty()) got += std::to_string(at / 1000) + ":" + what + " ";
    }
    void RepeatsUntil(TMillis ms) {
        for (TMicros t = pads.NextRepeat(); t <= ms * 1000; t = pads.NextRepeat()) {
            TEventQueue out;
            pads.Repeat(t, target, out);
            Note(t, out);
        }
    }
    void At(TMillis ms, int pad, const TPadState& state) {
        RepeatsUntil(ms);
        TEventQueue out;
        pads.Update(pad, state, ms * 1000, target, out);
        Note(ms * 1000, out);
    }
};

TEST(PadRepeat, AHeldSideStepsAtOnceThenAfterTheDelayAtTheRate) {
    Timeline t;
    t.At(0, 1, Buttons(kPadLeft));
    t.At(620, 1, kReleased);
    t.RepeatsUntil(2000);
    EXPECT_EQ(t.got, "0:4 500:4 533:4 566:4 599:4 ");
}

TEST(PadRepeat, TheSidePressedLastRepeatsOnAnyPadUntilItComesUp) {
    Timeline t;
    t.At(0, 1, Buttons(kPadLeft));
    t.At(100, 2, Stick(1));            // the newest side takes the repeat over
    t.At(550, 1, kReleased);           // not the one that repeats
    t.At(650, 2, Stick(0.2f));         // back inside the dead zone
    t.At(700, 1, Buttons(kPadRight));  // a fresh press, its own delay
    t.At(1250, 1, kReleased);
    t.RepeatsUntil(3000);
    EXPECT_EQ(t.got, "0:4 100:6 600:6 633:6 700:6 1200:6 1233:6 ");
}

TEST(PadRepeat, InAnOpenBoxAHeldSideGivesNothing) {
    Timeline t;
    t.At(0, 1, Buttons(kPadRight));
    t.target = Box;
    t.RepeatsUntil(600);
    t.target = Main;
    t.RepeatsUntil(640);
    EXPECT_EQ(t.got, "0:6 633:6 ");
}

TEST(PadRepeat, ALateRepeatDoesNotCatchUp) {
    TPads pads;
    TEventQueue out;
    pads.Update(1, Buttons(kPadLeft), 0, Main, out);
    Describe(out);
    pads.Repeat(2000000, Main, out);  // the loop was busy for two seconds
    EXPECT_EQ(Describe(out), "4");
    EXPECT_EQ(pads.NextRepeat(), 2000000 + kPadRepeatInterval);
}

}  // namespace
