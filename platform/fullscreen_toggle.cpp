#include "fullscreen_toggle.h"

std::optional<bool> TFullscreenToggle::Press(TMicros now) {
    wanted_ = !wanted_;
    return Ask(now, false);
}

std::optional<bool> TFullscreenToggle::Shown(bool fullscreen, TMicros now) {
    shown_ = fullscreen;
    if (!asked_) {
        wanted_ = fullscreen;  // the window system's own change: the player's too
        return std::nullopt;
    }
    if (*asked_ == fullscreen) asked_.reset();
    return Ask(now, false);
}

std::optional<bool> TFullscreenToggle::Ask(TMicros now, bool retry) {
    if (asked_ && now - askedAt_ < kAnswerWait) return std::nullopt;  // wait for the answer
    // Asked again, and again no answer: the window system ignores the
    // requests (no window manager); no more asking until the next press.
    bool ignored = asked_ && retry && retried_;
    asked_.reset();  // answered, or given up
    if (ignored || wanted_ == shown_) return std::nullopt;
    asked_ = wanted_;
    askedAt_ = now;
    retried_ = retry;
    return wanted_;
}
