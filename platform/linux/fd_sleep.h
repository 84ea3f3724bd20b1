// The UI thread's sleep on a display's connection (Linux): one ppoll on
// the connection's descriptor, an eventfd that workers write to wake it,
// an epoll set of the timers' timerfds (clock.h, TAlarm) and the end
// signals' descriptor. Exact to the microsecond, and no thread of its own.
#pragma once
#include <memory>

#include "clock.h"

class TFdSleep {
public:
    TFdSleep(int wakeFd, int alarmSet) : wakeFd_(wakeFd), alarmSet_(alarmSet) {}
    ~TFdSleep();
    TFdSleep(const TFdSleep&) = delete;
    TFdSleep& operator=(const TFdSleep&) = delete;

    // UI thread: sleeps until `displayFd` has something, Wake is called, an
    // alarm rings, an end signal comes, or `left` microseconds pass (kNever:
    // no limit). True when the display's descriptor has something.
    bool Sleep(int displayFd, TMicros left);
    // Any thread: ends the sleep, or the next one.
    void Wake();
    // Any thread: a new alarm the sleep watches; null when the system gives
    // no timer.
    std::unique_ptr<TAlarm> MakeAlarm();

private:
    void QuietRungAlarms();

    const int wakeFd_;    // workers write here to end the UI thread's sleep
    const int alarmSet_;  // epoll set of the timers' timerfds
};

// Null when the system gives no descriptors for it.
std::unique_ptr<TFdSleep> MakeFdSleep();
