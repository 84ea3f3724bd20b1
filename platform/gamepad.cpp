/*
 * Compares each pad's held buttons with its last state and turns the new presses into window
 * events. Update starts or stops the one repeat that all pads share, and Repeat, called at the due
 * time, sends its next step through the same key policy.
 */
#include "gamepad.h"

namespace {

// The buttons held, with the stick pushed past its dead zone as that side
// of the d-pad.
unsigned Held(const TPadState& state) {
    unsigned held = state.buttons;
    if (state.stickX <= -kPadStickDeadZone) held |= kPadLeft;
    if (state.stickX >= kPadStickDeadZone) held |= kPadRight;
    return held;
}

}  // namespace

void TPads::Update(int pad, const TPadState& state, TMicros now, TKeyTarget target, TEventQueue& out) {
    unsigned held = Held(state);
    unsigned& before = held_[pad];
    unsigned pressed = held & ~before;
    unsigned released = before & ~held;
    before = held;
    if (!held) held_.erase(pad);

    // Done before the target is looked at, so a side let go while a box is open stops repeating
    // too.
    if (pad == repeatPad_ && released & (repeatKey_ == TKey::Left ? kPadLeft : kPadRight)) repeatDue_ = kNever;
    if (!pressed) return;

    if (target == TKeyTarget::Box) {
        for (unsigned closer : {kPadSouth, kPadStart})
            if (pressed & closer) out.Push(TInputEvent::CloseBox);
        return;
    }
    if (target != TKeyTarget::Main) return;
    // Right comes second, so it is the side that repeats when both go down in one update.
    for (auto [button, key] : {std::pair{kPadLeft, TKey::Left}, std::pair{kPadRight, TKey::Right}}) {
        if (!(pressed & button)) continue;
        keys_.Key({key, TKeyAction::Down}, target, out);
        repeatPad_ = pad;
        repeatKey_ = key;
        repeatDue_ = now + kPadRepeatDelay;
    }
    if (pressed & kPadSouth) keys_.Key({TKey::Down, TKeyAction::Down}, target, out);
    if (pressed & kPadStart) out.Push(TInputEvent::PressButton);
    if (pressed & ~(kPadLeft | kPadRight | kPadSouth | kPadStart)) out.Push(TInputEvent::Char, '\0');
}

void TPads::Repeat(TMicros now, TKeyTarget target, TEventQueue& out) {
    if (now < repeatDue_) return;
    keys_.Key({repeatKey_, TKeyAction::Repeat}, target, out);
    repeatDue_ += kPadRepeatInterval;
    // Due at 500000 and called at 600000, the next step would be 533333, already past, so it
    // becomes 633333.
    if (repeatDue_ <= now) repeatDue_ = now + kPadRepeatInterval;  // after a long step: no burst of steps
}
