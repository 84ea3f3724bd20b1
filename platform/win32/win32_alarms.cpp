/*
 * Set, Remove and SleepEnded store new due times, then ArmForEarliest compares the earliest one
 * left with armed_ and answers only when the two differ.
 */
#include "win32_alarms.h"

#include <algorithm>

int TWin32AlarmTimes::Add() {
    // The lowest freed number is reused before the two vectors grow, always together.
    auto free = std::find(inUse_.begin(), inUse_.end(), false);
    int alarm = int(free - inUse_.begin());
    if (free == inUse_.end()) {
        inUse_.push_back(true);
        dues_.push_back(kNever);
    } else {
        *free = true;
        dues_[alarm] = kNever;
    }
    return alarm;
}

std::optional<TMicros> TWin32AlarmTimes::Remove(int alarm) {
    std::optional<TMicros> arm = Set(alarm, kNever);
    inUse_[alarm] = false;
    return arm;
}

std::optional<TMicros> TWin32AlarmTimes::Set(int alarm, TMicros due) {
    dues_[alarm] = due;
    return ArmForEarliest();
}

std::optional<TMicros> TWin32AlarmTimes::SleepEnded(int sleep, std::optional<TMicros> rangAt) {
    dues_[sleep] = kNever;
    if (rangAt) SilenceRung(*rangAt);
    return ArmForEarliest();
}

void TWin32AlarmTimes::SilenceRung(TMicros now) {
    armed_ = kNever;  // a rung waitable timer waits for nothing more
    for (TMicros& due : dues_)
        if (due <= now) due = kNever;
}

std::optional<TMicros> TWin32AlarmTimes::ArmForEarliest() {
    TMicros earliest = kNever;
    for (TMicros due : dues_) earliest = std::min(earliest, due);
    // With alarms at 300 and 500, moving the second to 400 leaves 300 earliest and returns
    // nothing.
    if (earliest == armed_) return std::nullopt;
    armed_ = earliest;
    return earliest;
}

long long Win32RelativeDueTime(TMicros due, TMicros now) {
    // Microseconds times 10: due 1500 at now 1000 gives -5000, and a due time already past gives
    // -1.
    return -std::max<long long>(1, (due - now) * 10);
}
