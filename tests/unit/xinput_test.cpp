// Windows' pads: what XInput reports (XINPUT_GAMEPAD) as the core reads pads.
#include <gtest/gtest.h>

#include "xinput_state.h"

namespace {

struct Case {
    const char* what;
    // Triggers run from 0 to 255 and count as buttons: the cases hold the left one at 128 but not
    // at 127.
    unsigned buttons, leftTrigger, rightTrigger;
    int thumbLX;
    unsigned held;
    // From -1 to 1. Right of centre it is thumbLX / 32767; full left is exactly -1, although
    // -32768 / 32767 would come out just below it.
    float stickX;
};

const Case kCases[] = {
    {"nothing", 0, 0, 0, 0, 0, 0},
    {"A is the south button", kXInputA, 0, 0, 0, kPadSouth, 0},
    {"B, X, Y", kXInputB | kXInputX | kXInputY, 0, 0, 0, kPadEast | kPadWest | kPadNorth, 0},
    {"Start", kXInputStart, 0, 0, 0, kPadStart, 0},
    {"Back", kXInputBack, 0, 0, 0, kPadBack, 0},
    {"the d-pad", kXInputUp | kXInputDown | kXInputLeft | kXInputRight, 0, 0, 0,
     kPadUp | kPadDown | kPadLeft | kPadRight, 0},
    {"shoulders and stick clicks", kXInputLeftShoulder | kXInputRightShoulder | kXInputLeftThumb | kXInputRightThumb,
     0, 0, 0, kPadLeftShoulder | kPadRightShoulder | kPadLeftStickButton | kPadRightStickButton, 0},
    {"triggers half way", 0, 128, 255, 0, kPadLeftTrigger | kPadRightTrigger, 0},
    {"triggers short of half way", 0, 127, 40, 0, 0, 0},
    {"stick full left", 0, 0, 0, -32768, 0, -1},
    {"stick full right", 0, 0, 0, 32767, 0, 1},
    {"stick a third right", 0, 0, 0, 10923, 0, 10923.0f / 32767},
};

TEST(XInputPads, EachButtonAndTheStickAsTheCoreReadsThem) {
    for (const Case& c : kCases) {
        TPadState state = XInputPadState(c.buttons, c.leftTrigger, c.rightTrigger, c.thumbLX);
        // The whole mask is compared, so a stray extra button fails too: the stick rows expect no
        // d-pad bit from a full deflection.
        EXPECT_EQ(state.buttons, c.held) << c.what;
        // Equal within 4 float steps, close enough to tell a divisor of 32767 from 32768.
        EXPECT_FLOAT_EQ(state.stickX, c.stickX) << c.what;
    }
}

}  // namespace
