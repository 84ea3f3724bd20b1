// The clocks the loop and the timers count on, and the alarm a sleeping
// UI thread watches.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>

using TMicros = std::int64_t;  // the clocks' unit
using TMillis = std::int64_t;  // what the game and its tests count in
constexpr TMicros kNever = std::numeric_limits<TMicros>::max();

class TClock {
public:
    virtual ~TClock() = default;
    virtual TMicros Now() const = 0;
};

// The steady clock of the system (CLOCK_MONOTONIC on Linux).
class TRealClock : public TClock {
public:
    TMicros Now() const override;
};

// Time that moves only when told to; starts at 0.
class TVirtualClock : public TClock {
public:
    TMicros Now() const override { return now_.load(); }
    void AdvanceTo(TMicros t) { now_.store(t); }

private:
    std::atomic<TMicros> now_{0};
};

// A worker arms the alarm instead of waking the UI thread.
//
// A timer armed by a worker may be due before the UI thread's sleep ends.
// Waking the UI thread only so that it can sleep again with the earlier
// deadline costs a thread switch at every step. Where the backend's sleep
// can watch kernel timers (TBackend::MakeAlarm; the SDL desktop on X11:
// a timerfd in the sleep's poll set), each timer gets one such alarm, and
// the worker that arms the timer sets the alarm itself: the sleeping UI
// thread learns the new deadline from the kernel when it is due, and no
// one wakes it to tell it. Where there is no alarm, the scheduler wakes
// the UI thread instead (TScheduler::SetAlarmMaker).
//
// Set from any thread; the sleep ends when it rings.
class TAlarm {
public:
    virtual ~TAlarm() = default;
    virtual void Set(TMicros due) = 0;  // kNever: silent
};
