// The timers' alarms (clock.h, TAlarm) on Windows: all of them share one
// waitable timer, which the UI thread's sleep watches beside its messages
// and its wake event, and the sleep's own deadline is one more alarm on it.
// Plain data, no Windows, so that any build can check it.
//
// TWin32AlarmTimes keeps each alarm's due time and says when the shared
// timer must be set again: only when the earliest due time changes. A
// worker arming a timer due after one the timer already waits for costs no
// call to the system, nor does the UI thread sleeping until a step whose
// alarm is set already. Not thread-safe: the backend holds a lock around it
// and around the system call it asks for, so the timer is set in the order
// the due times change.
#pragma once
#include <optional>
#include <vector>

#include "clock.h"

class TWin32AlarmTimes {
public:
    // A new alarm, silent; its number.
    int Add();
    // The alarm goes; silent first. Its number may be given out again.
    std::optional<TMicros> Remove(int alarm);
    // The alarm rings at `due` (kNever: silent). Returns when the shared
    // timer must now ring (kNever: cancel it), or nothing when it is set
    // right already.
    std::optional<TMicros> Set(int alarm, TMicros due);
    // The UI thread's sleep, whose deadline is the alarm `sleep`, has ended:
    // its deadline falls silent. If it ended on the shared timer's ring,
    // seen at `rangAt`, the timer is idle and every alarm due by then has
    // rung and falls silent too. Returns as Set: the timer is set once for
    // what is left, so a frame's deadline still ahead after a step's ring
    // asks nothing.
    std::optional<TMicros> SleepEnded(int sleep, std::optional<TMicros> rangAt);
    // When the shared timer is set to ring (kNever: idle); the tests read it.
    TMicros Armed() const { return armed_; }

private:
    void SilenceRung(TMicros now);
    std::optional<TMicros> ArmForEarliest();

    std::vector<TMicros> dues_;  // by alarm number; kNever: silent
    std::vector<bool> inUse_;
    TMicros armed_ = kNever;
};

// What SetWaitableTimer takes for a due time of our steady clock seen at
// `now`: a relative time (negative) in units of 100 ns, which Windows counts
// on its own steady clock, not on the wall clock as absolute times. At
// least one unit: 0 would be read as an absolute time long past.
long long Win32RelativeDueTime(TMicros due, TMicros now);
