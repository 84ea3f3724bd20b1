// Gamepads, by the same rules as the keys (input.h): a backend only reads
// its system's pads into the neutral state of pad_state.h and hands each
// change on as a Pad event; the application reads them all here.
//
// The rules:
//  - left and right on the d-pad or the left stick steer as the arrows do;
//    the stick counts once it is pushed a third of the way (kPadStickDeadZone);
//  - a side held repeats as a held key does: one step at once, then one
//    each kPadRepeatInterval after kPadRepeatDelay. The desktops repeat
//    keys by their own settings, so the pads take the usual ones;
//  - the south button (A, Cross) drops a bomb as Down does;
//  - Start (Options, Menu) presses the window's first button ("Help Me!");
//  - every other button is a key press that types nothing (the character
//    0), so any button takes the title away as any key does;
//  - in an open box the south button or Start closes it, nothing else does;
//  - several pads at once all steer the one ship: each press counts, and
//    the side pressed last repeats until it comes up.
#pragma once
#include <map>

#include "clock.h"
#include "input.h"

constexpr float kPadStickDeadZone = 1.0f / 3;
constexpr TMicros kPadRepeatDelay = 500000;
constexpr TMicros kPadRepeatInterval = 1000000 / 30;

class TPads {
public:
    // Pad `pad` is now in `state` (all released: gone); what its changes
    // mean for the window that has the input is added to `out`.
    void Update(int pad, const TPadState& state, TMicros now, TKeyTarget target, TEventQueue& out);
    // When the held side steps again; kNever when none is held.
    TMicros NextRepeat() const { return repeatDue_; }
    // At NextRepeat or later: the held side's next step.
    void Repeat(TMicros now, TKeyTarget target, TEventQueue& out);

private:
    std::map<int, unsigned> held_;  // each pad's buttons, the stick read as the d-pad's sides
    TInputPolicy keys_;  // a side steers as its arrow does, the south button drops as Down does
    int repeatPad_ = 0;
    TKey repeatKey_ = TKey::Other;
    TMicros repeatDue_ = kNever;
};
