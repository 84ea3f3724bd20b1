// A browser's pad, in the core's neutral state (pad_state.h): the page
// hands over its buttons by their numbers and its first axis; the meaning
// is the core's. A pad of the Gamepad API's "standard" mapping numbers its
// buttons by that mapping; a pad the browser does not map numbers them as
// it comes, and plays by the usual layout of such pads (the one SDL gives
// pads outside its database). Plain data, so one table checks it on any build.
#pragma once
#include "pad_state.h"

enum class TWebPadMapping { Standard, Unmapped };

// `buttons`: bit i set when button i is pressed.
TPadState WebPadState(unsigned buttons, double stickX, TWebPadMapping mapping = TWebPadMapping::Standard);
