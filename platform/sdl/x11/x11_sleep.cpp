// The UI thread's sleep on the X connection (Linux): ppoll on the
// connection, an eventfd that workers write to wake it, an epoll set of
// the timers' timerfds, and the end signals' descriptor. The same sleep
// serves native Wayland, on the compositor's connection.
#include "x11.h"  // first: the X headers' macros must not reach the standard ones it includes

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <X11/Xlib.h>

#include "own_process.h"
#include "../wayland/wayland.h"

namespace {

// A timer's alarm (clock.h, TAlarm): a timerfd on the monotonic clock (the
// real clock's own), in the set of alarms that the sleep watches.
class TimerfdAlarm : public TAlarm {
public:
    TimerfdAlarm(int fd, int set) : fd_(fd) {
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = fd_;
        epoll_ctl(set, EPOLL_CTL_ADD, fd_, &watch);
    }
    ~TimerfdAlarm() override { close(fd_); }

    void Set(TMicros due) override {
        itimerspec when{};  // all zero: silent
        if (due != kNever) {
            due = std::max<TMicros>(due, 1);  // zero would silence it
            when.it_value = {time_t(due / 1000000), long(due % 1000000) * 1000};
        }
        timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
    }

private:
    int fd_;
};

class X11Sleep : public TX11Sleep {
public:
    X11Sleep(int wakeFd, int alarmSet) : wakeFd_(wakeFd), alarmSet_(alarmSet) {}
    ~X11Sleep() override {
        close(wakeFd_);
        close(alarmSet_);
    }

    bool Attach(SDL_Window* window) override {
        display_ = static_cast<Display*>(X11HandlesOf(window).display);
        displayFd_ = display_ ? ConnectionNumber(display_) : -1;
        if (!display_) {
            TWaylandConnection wayland = WaylandConnectionOf(window);
            wayland_ = wayland.display;
            displayFd_ = wayland.fd;
        }
        attached_.store(displayFd_ >= 0);
        return displayFd_ >= 0;
    }

    void Detach() override {
        attached_.store(false);
        display_ = nullptr;
        wayland_ = nullptr;
        displayFd_ = -1;
    }

    bool Attached() const override { return attached_.load(); }

    // Asks nothing of the server.
    bool EventsQueued() override {
        if (wayland_) return WaylandEventsQueued(wayland_);
        return display_ && XEventsQueued(display_, QueuedAlready) > 0;
    }

    bool Sleep(TMicros left) override {
        pollfd fds[4] = {{displayFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {alarmSet_, POLLIN, 0}, {EndSignalFd(), POLLIN, 0}};
        timespec timeout{time_t(left / 1000000), long(left % 1000000) * 1000};
        ppoll(fds, 4, left == kNever ? nullptr : &timeout, nullptr);
        if (fds[1].revents & POLLIN) {
            eventfd_t count;
            eventfd_read(wakeFd_, &count);
        }
        if (fds[2].revents & POLLIN) QuietRungAlarms();
        return fds[0].revents != 0;
    }

    void Wake() override { eventfd_write(wakeFd_, 1); }

    std::unique_ptr<TAlarm> MakeAlarm() override {
        if (!attached_.load()) return nullptr;
        int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_unique<TimerfdAlarm>(fd, alarmSet_);
    }

private:
    // A rung timerfd stays readable until read; the timer it rang for is
    // due now, and the loop runs it after this wait.
    void QuietRungAlarms() {
        epoll_event rung[8];
        int count = epoll_wait(alarmSet_, rung, 8, 0);
        for (int i = 0; i < count; ++i) {
            std::uint64_t expirations;
            [[maybe_unused]] ssize_t got = read(rung[i].data.fd, &expirations, sizeof expirations);
        }
    }

    // Workers read these two: both are set once, before any worker starts.
    const int wakeFd_;    // workers write here to end the UI thread's sleep
    const int alarmSet_;  // epoll set of the timers' timerfds
    std::atomic<bool> attached_{false};  // the window comes and goes while the workers run
    Display* display_ = nullptr;
    void* wayland_ = nullptr;  // or the wl_display, on native Wayland
    int displayFd_ = -1;
};

}  // namespace

std::unique_ptr<TX11Sleep> MakeX11Sleep() {
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int alarmSet = epoll_create1(EPOLL_CLOEXEC);
    if (wakeFd >= 0 && alarmSet >= 0) return std::make_unique<X11Sleep>(wakeFd, alarmSet);
    if (wakeFd >= 0) close(wakeFd);
    if (alarmSet >= 0) close(alarmSet);
    return nullptr;
}
