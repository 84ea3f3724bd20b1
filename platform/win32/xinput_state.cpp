/*
 * Translates raw XInput fields into a TPadState: button bits go through a table, each trigger
 * becomes a button from half way, and the thumb's x is scaled to -1..1.
 */
#include "xinput_state.h"

namespace {

struct TButtonBit {
    unsigned xinput;
    unsigned pad;
};

constexpr TButtonBit kButtons[] = {
    {kXInputA, kPadSouth},
    {kXInputB, kPadEast},
    {kXInputX, kPadWest},
    {kXInputY, kPadNorth},
    {kXInputBack, kPadBack},
    {kXInputStart, kPadStart},
    {kXInputLeftThumb, kPadLeftStickButton},
    {kXInputRightThumb, kPadRightStickButton},
    {kXInputLeftShoulder, kPadLeftShoulder},
    {kXInputRightShoulder, kPadRightShoulder},
    {kXInputUp, kPadUp},
    {kXInputDown, kPadDown},
    {kXInputLeft, kPadLeft},
    {kXInputRight, kPadRight},
};

constexpr unsigned kTriggerHalfWay = 128;  // of 255

}  // namespace

TPadState XInputPadState(unsigned buttons, unsigned leftTrigger, unsigned rightTrigger, int thumbLX) {
    TPadState state;
    for (const TButtonBit& b : kButtons)
        if (buttons & b.xinput) state.buttons |= b.pad;
    if (leftTrigger >= kTriggerHalfWay) state.buttons |= kPadLeftTrigger;
    if (rightTrigger >= kTriggerHalfWay) state.buttons |= kPadRightTrigger;
    // The thumb's range is -32768..32767, so full left comes to about -1.00003 and the clamp below
    // makes it -1.
    float x = float(thumbLX) / 32767;
    state.stickX = x < -1 ? -1 : x > 1 ? 1 : x;
    return state;
}
