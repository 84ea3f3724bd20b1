/*
 * Pressed buttons are translated bit by bit through a table whose index is the button's number,
 * and the stick is limited to -1..1.
 */
#include "web_pads.h"

namespace {

// The standard mapping's buttons, by number.
constexpr unsigned kStandardButtons[] = {
    kPadSouth,     kPadEast,       kPadWest,      kPadNorth,  // 0-3: the face buttons
    kPadLeftShoulder, kPadRightShoulder, kPadLeftTrigger, kPadRightTrigger,  // 4-7
    kPadBack,      kPadStart,      kPadLeftStickButton, kPadRightStickButton,  // 8-11
    kPadUp,        kPadDown,       kPadLeft,      kPadRight,  // 12-15: the d-pad
    kPadGuide,                                                  // 16
};

}  // namespace

TPadState WebPadState(unsigned buttons, double stickX) {
    TPadState state;
    // Bits beyond the table are ignored; 0x1001 (bits 0 and 12) gives kPadSouth | kPadUp.
    for (unsigned i = 0; i < sizeof kStandardButtons / sizeof kStandardButtons[0]; ++i)
        if (buttons & (1u << i)) state.buttons |= kStandardButtons[i];
    state.stickX = float(stickX < -1 ? -1 : stickX > 1 ? 1 : stickX);
    return state;
}
