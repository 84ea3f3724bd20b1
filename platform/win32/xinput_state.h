// An XInput pad's state (XINPUT_GAMEPAD) as the core reads pads
// (pad_state.h): plain data in and out, so one table checks it on any build.
#pragma once
#include "pad_state.h"

// XINPUT_GAMEPAD's fields: wButtons, bLeftTrigger, bRightTrigger, sThumbLX.
TPadState XInputPadState(unsigned buttons, unsigned leftTrigger, unsigned rightTrigger, int thumbLX);

// XInput's button bits (XINPUT_GAMEPAD_...), as <xinput.h> has them.
enum TXInputButton : unsigned {
    kXInputUp = 0x0001,
    kXInputDown = 0x0002,
    kXInputLeft = 0x0004,
    kXInputRight = 0x0008,
    kXInputStart = 0x0010,
    kXInputBack = 0x0020,
    kXInputLeftThumb = 0x0040,
    kXInputRightThumb = 0x0080,
    kXInputLeftShoulder = 0x0100,
    kXInputRightShoulder = 0x0200,
    kXInputA = 0x1000,
    kXInputB = 0x2000,
    kXInputX = 0x4000,
    kXInputY = 0x8000,
};
