#include "fullscreen_toggle.h"

std::optional<bool> TFullscreenToggle::Press(TMicros now) {
    wanted_ = !wanted_;
    return Ask(now);
}

std::optional<bool> TFullscreenToggle::Shown(bool fullscreen, TMicros now) {
    shown_ = fullscreen;
    if (!asked_) {
        wanted_ = fullscreen;  // the window system's own change: the player's too
        return std::nullopt;
    }
    if (*asked_ == fullscreen) asked_.reset();
    return Ask(now);
}

std::optional<bool> TFullscreenToggle::Ask(TMicros now) {
    if (asked_ && now - askedAt_ < kAnswerWait) return std::nullopt;  // wait for the answer
    asked_.reset();  // answered, or given up
    if (wanted_ == shown_) return std::nullopt;
    asked_ = wanted_;
    askedAt_ = now;
    return wanted_;
}
