// The timers' alarms on Windows (clock.h, TAlarm): one waitable timer,
// set for the earliest due time of every alarm and of the UI thread's own
// sleep (win32_alarms.h), which the UI thread's sleep watches. A worker
// arming a timer does not wake the UI thread: it wakes when the step is due.
#pragma once
#include "win32.h"

#include <memory>
#include <mutex>
#include <optional>

#include "clock.h"
#include "win32_alarms.h"

// The one waitable timer of all alarms and of the sleep's own deadline,
// set for the earliest of their due times (win32_alarms.h). Workers set
// alarms while the UI thread sleeps on it; each alarm keeps it alive.
class AlarmTimer {
public:
    explicit AlarmTimer(HANDLE timer) : timer_(timer) {}
    ~AlarmTimer() { CloseHandle(timer_); }
    AlarmTimer(const AlarmTimer&) = delete;
    AlarmTimer& operator=(const AlarmTimer&) = delete;

    HANDLE Handle() const { return timer_; }

    int Add() {
        std::lock_guard lock(mutex_);
        return times_.Add();
    }
    void Remove(int alarm) {
        std::lock_guard lock(mutex_);
        Arm(times_.Remove(alarm));
    }
    void Set(int alarm, TMicros due) {
        std::lock_guard lock(mutex_);
        Arm(times_.Set(alarm, due));
    }
    // UI thread, when its sleep has ended, on the timer's ring or not.
    void SleepEnded(int sleep, bool rang) {
        std::lock_guard lock(mutex_);
        Arm(times_.SleepEnded(sleep, rang ? std::optional(clock_.Now()) : std::nullopt));
    }

private:
    void Arm(std::optional<TMicros> when) {
        if (!when) return;
        if (*when == kNever) {
            CancelWaitableTimer(timer_);
            return;
        }
        LARGE_INTEGER due;
        due.QuadPart = Win32RelativeDueTime(*when, clock_.Now());
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
    }

    const HANDLE timer_;
    TRealClock clock_;
    std::mutex mutex_;  // guards times_ and the timer's setting
    TWin32AlarmTimes times_;
};

class Win32Alarm : public TAlarm {
public:
    explicit Win32Alarm(std::shared_ptr<AlarmTimer> timer) : timer_(std::move(timer)), number_(timer_->Add()) {}
    ~Win32Alarm() override { timer_->Remove(number_); }
    void Set(TMicros due) override { timer_->Set(number_, due); }

private:
    std::shared_ptr<AlarmTimer> timer_;
    const int number_;
};
