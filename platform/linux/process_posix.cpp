#include "own_process.h"
#include "process_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> endSignalArrived{false};
std::atomic<int> endSignalFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// The end signals whose handler is ours, written before any is installed.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool ours[std::size(kEndSignals)] = {};

// Only what is safe in a signal handler: sigaction, an atomic store and a
// write. The first end signal starts the closing; should closing hang, the
// next one ends the game at once, by the signal's usual action.
void OnEndSignal(int) {
    int savedErrno = errno;
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        if (ours[i]) sigaction(kEndSignals[i], &usual, nullptr);
    endSignalArrived.store(true);
    std::uint64_t one = 1;
    int fd = endSignalFd.load();
    if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
        // full or gone: the mark above is still seen at the next wake-up
    }
    errno = savedErrno;
}

}  // namespace

void KeepStandardDescriptorsOpen() {
    // A reader that went (`kelvaro 2>&1 | head`, a launcher's log closed)
    // makes a write fail with EPIPE; by default it would end the game.
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since those below are open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void CatchEndSignals() {
    if (endSignalFd.load() >= 0) return;
    endSignalFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        struct sigaction before {};
        if (sigaction(kEndSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ours[i] = true;
        sigaction(kEndSignals[i], &action, nullptr);
    }
}

bool EndSignalArrived() { return endSignalArrived.load(); }

int EndSignalFd() { return endSignalFd.load(); }

// A launcher or a terminal shows stderr; there is no system box to fall back on.
void ShowFatalError(const std::string&, const std::string&) {}

namespace {

class PollingWatch : public TEndSignalWatch {
public:
    PollingWatch(int stopFd, std::function<void()> wake) : stopFd_(stopFd) {
        thread_ = std::thread([stopFd, wake = std::move(wake)] {
            pollfd fds[2] = {{EndSignalFd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
            while (poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            if (fds[0].revents & POLLIN) wake();
        });
    }
    ~PollingWatch() override {
        eventfd_write(stopFd_, 1);
        thread_.join();
        close(stopFd_);
    }

private:
    int stopFd_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<TEndSignalWatch> WatchEndSignals(std::function<void()> wake) {
    if (EndSignalFd() < 0) return nullptr;
    int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) return nullptr;
    try {
        return std::make_unique<PollingWatch>(stopFd, std::move(wake));
    } catch (const std::system_error&) {
        close(stopFd);
        return nullptr;
    }
}

TQuietStderr::TQuietStderr() {
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && quiet >= 0) dup2(quiet, 2);
    if (quiet >= 0) close(quiet);
}

TQuietStderr::~TQuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
}
