// A browser's pad, as the Gamepad API's "standard" mapping reports it, in
// the core's neutral state (pad_state.h): the page hands over its buttons
// by their numbers in that mapping and the left stick's axis; the meaning
// is the core's. Plain data, so one table checks it on any build.
#pragma once
#include "pad_state.h"

// `buttons`: bit i set when the standard mapping's button i is pressed.
TPadState WebPadState(unsigned buttons, double stickX);
