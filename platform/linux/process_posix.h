// What only POSIX systems offer of the process (linux/process_posix.cpp),
// beside what every system offers (own_process.h): for the SDL desktop,
// which sleeps in SDL's own wait on some displays and lets Xlib write on
// stderr.
#pragma once
#include <functional>
#include <memory>

// For a sleep that cannot watch EndSignalFd itself (SDL's own wait): a
// small thread calls `wake` once, when the first end signal comes. The
// watch ends when the returned object is destroyed; null when no thread or
// descriptor could be had (a signal is then seen at the next wake-up).
class TEndSignalWatch {
public:
    virtual ~TEndSignalWatch() = default;
};
std::unique_ptr<TEndSignalWatch> WatchEndSignals(std::function<void()> wake);

// While it lives, nothing is written on stderr: for a library that says in
// its own words what the game then says once, for the player.
class TQuietStderr {
public:
    TQuietStderr();
    ~TQuietStderr();
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int saved_ = -1;
};
