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

// An unmapped pad's buttons, by number in the usual layout: the face
// buttons and shoulders as in the standard mapping, then Back, Start,
// Guide and the sticks' clicks. Its d-pad, if any, comes as axes or as
// buttons past these, which differ from pad to pad.
constexpr unsigned kUnmappedButtons[] = {
    kPadSouth, kPadEast, kPadWest, kPadNorth, kPadLeftShoulder, kPadRightShoulder,  // 0-5
    kPadBack,  kPadStart, kPadGuide, kPadLeftStickButton, kPadRightStickButton,     // 6-10
};

template <unsigned N>
unsigned ByNumber(const unsigned (&table)[N], unsigned buttons) {
    unsigned held = 0;
    for (unsigned i = 0; i < N; ++i)
        if (buttons & (1u << i)) held |= table[i];
    return held;
}

}  // namespace

TPadState WebPadState(unsigned buttons, double stickX, TWebPadMapping mapping) {
    TPadState state;
    state.buttons = mapping == TWebPadMapping::Standard ? ByNumber(kStandardButtons, buttons)
                                                        : ByNumber(kUnmappedButtons, buttons);
    state.stickX = float(stickX < -1 ? -1 : stickX > 1 ? 1 : stickX);
    return state;
}
