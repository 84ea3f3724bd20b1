// A gamepad as a backend hands it to the core (gamepad.h): its buttons and
// its left stick in the layout that every system's standard mapping shares
// (SDL's game controller, XInput, the browser's "standard" mapping). The
// south button is A on an Xbox pad, Cross on a PlayStation one.
#pragma once

enum TPadButton : unsigned {
    kPadSouth = 1u << 0,
    kPadEast = 1u << 1,
    kPadWest = 1u << 2,
    kPadNorth = 1u << 3,
    kPadBack = 1u << 4,  // Back, Select, Share
    kPadGuide = 1u << 5,
    kPadStart = 1u << 6,  // Start, Options, Menu
    kPadLeftStickButton = 1u << 7,
    kPadRightStickButton = 1u << 8,
    kPadLeftShoulder = 1u << 9,
    kPadRightShoulder = 1u << 10,
    kPadLeftTrigger = 1u << 11,  // pressed half way or more
    kPadRightTrigger = 1u << 12,
    kPadUp = 1u << 13,  // the d-pad
    kPadDown = 1u << 14,
    kPadLeft = 1u << 15,
    kPadRight = 1u << 16,
};

// A pad's controls as they are now.
struct TPadState {
    unsigned buttons = 0;  // TPadButton bits held
    float stickX = 0;      // the left stick across: -1 (left) to 1 (right)
    bool operator==(const TPadState&) const = default;
};
