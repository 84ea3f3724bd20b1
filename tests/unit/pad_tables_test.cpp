// Each system's pads as the core reads them (pad_state.h): what XInput
// reports on Windows (XINPUT_GAMEPAD), and the browser's pads, mapped or not.
#include <gtest/gtest.h>

#include "web_pads.h"
#include "xinput_state.h"

namespace {

// One row per reading: the raw buttons, triggers and stick go into XInputPadState, and held and
// stickX are what must come out. Rows are filled by position, so a new field in the middle shifts
// every value after it.
struct Case {
    const char* what;
    unsigned buttons, leftTrigger, rightTrigger;
    int thumbLX;
    // The whole mask is compared, so a stray extra button fails a row just as a missing one does.
    unsigned held;
    float stickX;
};

// The trigger rows pin the threshold from both sides: 128 counts as held, 127 does not. Full left
// is -32768, which over 32767 would be about -1.00003, yet exactly -1 is expected.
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
        EXPECT_EQ(state.buttons, c.held) << c.what;
        // Allows only a few units of float rounding, far less than the 0.00003 by which an
        // unclamped full left would miss.
        EXPECT_FLOAT_EQ(state.stickX, c.stickX) << c.what;
    }
}

// The standard mapping's buttons by number, as the page hands them over.
TEST(BrowserPads, EachStandardButtonAndTheStickAsTheCoreReadsThem) {
    const unsigned kByNumber[] = {
        kPadSouth, kPadEast, kPadWest, kPadNorth, kPadLeftShoulder, kPadRightShoulder, kPadLeftTrigger,
        kPadRightTrigger, kPadBack, kPadStart, kPadLeftStickButton, kPadRightStickButton, kPadUp, kPadDown,
        kPadLeft, kPadRight, kPadGuide,
    };
    // The bound must match the list's length. Bit 6, for example, must give kPadLeftTrigger.
    for (unsigned i = 0; i < 17; ++i) EXPECT_EQ(WebPadState(1u << i, 0).buttons, kByNumber[i]) << "button " << i;
    EXPECT_EQ(WebPadState(1u << 17, 0).buttons, 0u) << "beyond the standard buttons";
    EXPECT_EQ(WebPadState((1u << 0) | (1u << 9), 0).buttons, kPadSouth | kPadStart);
    EXPECT_FLOAT_EQ(WebPadState(0, -0.5).stickX, -0.5f);
    // A reading past the end of the range is held to 1.
    EXPECT_FLOAT_EQ(WebPadState(0, 1.5).stickX, 1);
}

// A pad the browser does not map: its buttons by the usual layout.
TEST(BrowserPads, AnUnmappedPadPlaysByTheUsualLayout) {
    // Unlike the standard list this has no triggers, so bit 6 is Back here and Guide moves from 16
    // to 8.
    const unsigned kByNumber[] = {
        kPadSouth, kPadEast, kPadWest, kPadNorth, kPadLeftShoulder, kPadRightShoulder,
        kPadBack,  kPadStart, kPadGuide, kPadLeftStickButton, kPadRightStickButton,
    };
    for (unsigned i = 0; i < 11; ++i)
        EXPECT_EQ(WebPadState(1u << i, 0, TWebPadMapping::Unmapped).buttons, kByNumber[i]) << "button " << i;
    EXPECT_EQ(WebPadState(1u << 11, 0, TWebPadMapping::Unmapped).buttons, 0u) << "beyond the usual buttons";
    EXPECT_FLOAT_EQ(WebPadState(0, -2, TWebPadMapping::Unmapped).stickX, -1);
}

}  // namespace
