// Fullscreen presses against a window system that answers late. Each press
// flips what the player wants; a request goes out only once the last one
// has been answered, so presses that come faster than the window manager
// or compositor (F11 held down, pressed at 350 a second) are coalesced and
// the final state always matches the number of presses. An answer that
// never comes (a compositor that lets a request go unanswered while the
// last change is under way) is given up after a while, and what the
// presses ask for asked anew, once.
#pragma once
#include <optional>

#include "clock.h"

class TFullscreenToggle {
public:
    // How long a request may go unanswered before it is sent again.
    static constexpr TMicros kAnswerWait = 1000000;

    // A press: the state to ask the window system for now, if any.
    std::optional<bool> Press(TMicros now);
    // The window system says the window is, or is not, fullscreen now (its
    // answer, or a change of its own, such as its own shortcut): the state
    // to ask for next, if any.
    std::optional<bool> Shown(bool fullscreen, TMicros now);
    // When a request unanswered so far is given up (kNever: none is out);
    // then Retry says what to ask for instead.
    TMicros RetryAt() const { return asked_ ? askedAt_ + kAnswerWait : kNever; }
    std::optional<bool> Retry(TMicros now) { return asked_ ? Ask(now, true) : std::nullopt; }
    // The state the presses so far ask for.
    bool Wanted() const { return wanted_; }

private:
    std::optional<bool> Ask(TMicros now, bool retry);

    bool wanted_ = false;          // by the presses
    bool shown_ = false;           // as the window system last said
    std::optional<bool> asked_;    // the request not yet answered
    TMicros askedAt_ = 0;
    bool retried_ = false;         // that request is itself a retry
};
