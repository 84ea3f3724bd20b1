#include "device_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A plugged pad is read by SDL once the system has set it up, some time
// after its node appears: ask again a few times meanwhile.
constexpr auto kSettling = 3s;
constexpr auto kSettlingStep = 250ms;
// A pad that sends all the time (a stick that trembles, a sensor) wakes
// the UI thread at most this often.
constexpr auto kQuiet = 4ms;
constexpr auto kFrame = 16ms;

// Reads what a descriptor has, to let it sleep again; false when the device has gone.
bool Drain(int fd) {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) continue;
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

class PollWatch : public TDeviceWatch {
public:
    PollWatch(std::function<void()> changed, int control, int plugging)
        : changed_(std::move(changed)), control_(control), plugging_(plugging), thread_([this] { Run(); }) {}

    ~PollWatch() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        eventfd_write(control_, 1);
        thread_.join();
        for (int fd : fds_) close(fd);
        close(control_);
        if (plugging_ >= 0) close(plugging_);
    }

    void Watch(const std::vector<std::string>& devices, bool unseen) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (devices == devices_ && unseen == unseen_) return;
            devices_ = devices;
            unseen_ = unseen;
            fresh_ = true;
        }
        eventfd_write(control_, 1);
    }

private:
    // The watch's thread: picks up the devices it is given, then sleeps.
    void Run() {
        Clock::time_point settleUntil{}, quietUntil{};
        bool unseen = false;
        for (;;) {
            if (!TakeOrders(unseen)) return;
            auto now = Clock::now();
            bool settling = now < settleUntil, quiet = now < quietUntil;
            std::vector<pollfd> fds = {{control_, POLLIN, 0}, {plugging_, POLLIN, 0}};
            if (!quiet)
                for (int fd : fds_) fds.push_back({fd, POLLIN, 0});
            auto wait = quiet ? kQuiet : unseen ? kFrame : settling ? kSettlingStep : -1ms;
            int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
            int ready = poll(fds.data(), fds.size(), timeout);
            if (ready < 0) continue;
            bool tell = ready == 0 && (settling || unseen);
            if (fds[0].revents) {
                eventfd_t count;
                eventfd_read(control_, &count);
            }
            if (fds[1].revents) {
                Drain(plugging_);
                settleUntil = Clock::now() + kSettling;
                tell = true;
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                if (!Drain(fds[i].fd) || fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) Forget(fds[i].fd);
                quietUntil = Clock::now() + kQuiet;
                tell = true;
            }
            if (tell) changed_();
        }
    }

    // Opens the devices given since the last time; false once stopping.
    bool TakeOrders(bool& unseen) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        if (!fresh_) return true;
        fresh_ = false;
        for (int fd : fds_) close(fd);
        fds_.clear();
        unseen = unseen_;
        for (const std::string& path : devices_) {
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) unseen = true;
            else fds_.push_back(fd);
        }
        return true;
    }

    // A device gone: SDL finds it gone too once asked, and gives the new list.
    void Forget(int fd) {
        close(fd);
        fds_.erase(std::find(fds_.begin(), fds_.end(), fd));
    }

    const std::function<void()> changed_;
    const int control_;   // an eventfd: new orders, or stop
    const int plugging_;  // inotify on /dev/input; -1 without one
    std::vector<int> fds_;  // the watch's thread's own
    std::mutex mutex_;    // guards the orders below
    std::vector<std::string> devices_;
    bool unseen_ = false;
    bool fresh_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts at once
};

}  // namespace

std::unique_ptr<TDeviceWatch> TDeviceWatch::Start(std::function<void()> changed) {
    int control = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (control < 0) return nullptr;
    int plugging = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (plugging >= 0 && inotify_add_watch(plugging, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO) < 0) {
        close(plugging);
        plugging = -1;
    }
    try {
        return std::make_unique<PollWatch>(std::move(changed), control, plugging);
    } catch (const std::system_error&) {  // no thread to be had: no pads, the game plays on
        close(control);
        if (plugging >= 0) close(plugging);
        return nullptr;
    }
}
