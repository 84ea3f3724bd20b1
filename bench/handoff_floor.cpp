// handoff_floor [SECONDS]: what this machine charges for the hand-offs of
// one submarine crossing when nothing else is done. Two threads and an X
// window, no game: every 10 ms a timerfd wakes the "UI" thread, which
// releases the "worker"; the worker sets the timerfd for the next step and
// waits again; every other step the UI thread sends a frame of two 60x20
// rectangles with XPutImage and a flush. That is the least the game can
// do for a crossing (one sleep per thread per step, one frame every 20 ms),
// so its own share over this floor is what its code adds; the floor itself
// moves with the machine (a wake-up costs far more on a busy virtual
// machine than on bare metal).
// Prints one line: "floor <share of one core, %> over <seconds> s".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr long long kStepNs = 10'000'000;
constexpr int kWidth = 1073, kHeight = 721;

long long MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// Time on a processor of every thread of this process, in nanoseconds.
long long ProcessNs() {
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "schedstat");
        long long ns = 0;
        if (stat >> ns) total += ns;
    }
    return total;
}

void SetAlarm(int timer, long long dueNs) {
    itimerspec when{};
    when.it_value = {time_t(dueNs / 1'000'000'000), long(dueNs % 1'000'000'000)};
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
}

struct Handoff {
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    bool stop = false;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "handoff_floor: cannot open the display\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    GC gc = XCreateGC(display, window, 0, nullptr);
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0x00ffff);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), kWidth, kHeight, 32, kWidth * 4);
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (!image || timer < 0) {
        std::fprintf(stderr, "handoff_floor: cannot make the image or the timer\n");
        return 1;
    }

    Handoff handoff;
    std::thread worker([&] {
        std::unique_lock lock(handoff.mutex);
        for (;;) {
            handoff.released.wait(lock, [&] { return handoff.go || handoff.stop; });
            if (handoff.stop) return;
            handoff.go = false;
            SetAlarm(timer, MonotonicNs() + kStepNs);
        }
    });

    SetAlarm(timer, MonotonicNs() + kStepNs);
    const long long settled = MonotonicNs() + 500'000'000LL;  // threads started, caches warm
    const long long end = settled + (long long)(seconds * 1e9);
    long long startNs = 0, startCpu = 0;
    for (int step = 0;; ++step) {
        pollfd fds[2] = {{timer, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        ppoll(fds, 2, nullptr, nullptr);
        if (fds[1].revents) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
            }
        }
        if (!(fds[0].revents & POLLIN)) continue;
        std::uint64_t rings;
        if (read(timer, &rings, sizeof rings) != sizeof rings) continue;
        long long now = MonotonicNs();
        if (!startNs && now >= settled) {
            startNs = now;
            startCpu = ProcessNs();
        }
        if (startNs && now >= end) break;
        {
            std::lock_guard lock(handoff.mutex);
            handoff.go = true;
        }
        handoff.released.notify_one();
        if (step % 2 == 0) {
            int x = 900 - step % 800;
            XPutImage(display, window, gc, image, x, 370, x, 370, 60, 20);
            XPutImage(display, window, gc, image, x + 2, 370, x + 2, 370, 60, 20);
            XFlush(display);
        }
    }
    long long cpu = ProcessNs() - startCpu;
    long long wall = MonotonicNs() - startNs;
    {
        std::lock_guard lock(handoff.mutex);
        handoff.stop = true;
    }
    handoff.released.notify_one();
    worker.join();
    std::printf("floor %.3f over %.2f s\n", 100.0 * cpu / wall, wall / 1e9);
    image->data = nullptr;  // the pixels are the vector's
    XDestroyImage(image);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}
