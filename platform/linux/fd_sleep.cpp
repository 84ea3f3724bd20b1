#include "fd_sleep.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "own_process.h"

namespace {

// A timer's alarm: a timerfd on the monotonic clock (the real clock's own),
// in the set of alarms that the sleep watches.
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

}  // namespace

TFdSleep::~TFdSleep() {
    close(wakeFd_);
    close(alarmSet_);
}

bool TFdSleep::Sleep(int displayFd, TMicros left) {
    pollfd fds[4] = {{displayFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {alarmSet_, POLLIN, 0}, {EndSignalFd(), POLLIN, 0}};
    timespec timeout{time_t(left / 1000000), long(left % 1000000) * 1000};
    ppoll(fds, 4, left == kNever ? nullptr : &timeout, nullptr);
    if (fds[1].revents & POLLIN) {
        eventfd_t count;
        eventfd_read(wakeFd_, &count);
    }
    if (fds[2].revents & POLLIN) QuietRungAlarms();
    return fds[0].revents != 0;
}

void TFdSleep::Wake() { eventfd_write(wakeFd_, 1); }

std::unique_ptr<TAlarm> TFdSleep::MakeAlarm() {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TimerfdAlarm>(fd, alarmSet_);
}

// A rung timerfd stays readable until read; the timer it rang for is due
// now, and the loop runs it after this wait.
void TFdSleep::QuietRungAlarms() {
    epoll_event rung[8];
    int count = epoll_wait(alarmSet_, rung, 8, 0);
    for (int i = 0; i < count; ++i) {
        std::uint64_t expirations;
        [[maybe_unused]] ssize_t got = read(rung[i].data.fd, &expirations, sizeof expirations);
    }
}

std::unique_ptr<TFdSleep> MakeFdSleep() {
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int alarmSet = epoll_create1(EPOLL_CLOEXEC);
    if (wakeFd >= 0 && alarmSet >= 0) return std::make_unique<TFdSleep>(wakeFd, alarmSet);
    if (wakeFd >= 0) close(wakeFd);
    if (alarmSet >= 0) close(alarmSet);
    return nullptr;
}
