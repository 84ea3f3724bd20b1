// What wine charges for the least a submarine step needs, with no game
// code: every 10 ms a waitable timer wakes one thread (the UI thread's
// sleep, with its messages), which releases a second through a mutex and a
// condition variable; the second arms the timer for the next step, 10 ms
// on, and waits again. One sleep per thread per step, as in the game.
// Prints the median and 90th percentile of the step period over 10 ms.
//   wine wine_floor.exe [steps]   (default 500: 5 s)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

long long Micros() {
    static const long long frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1'000'000 / frequency;
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 500;
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    std::mutex mutex;
    std::condition_variable released;
    bool stepRun = false, done = false;

    std::thread worker([&] {
        for (;;) {
            LARGE_INTEGER due;
            due.QuadPart = -100'000;  // 10 ms on
            SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return stepRun || done; });
            if (done) return;
            stepRun = false;
        }
    });

    std::vector<long long> rung;
    for (int i = 0; i <= steps; ++i) {
        MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, 0);
        rung.push_back(Micros());
        {
            std::lock_guard lock(mutex);
            stepRun = true;
        }
        released.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_one();
    worker.join();

    std::vector<long long> periods;
    for (std::size_t i = 1; i < rung.size(); ++i) periods.push_back(rung[i] - rung[i - 1]);
    std::sort(periods.begin(), periods.end());
    std::printf("floor: median %.3f p90 %.3f steps %zu\n", periods[periods.size() / 2] / 10'000.0,
                periods[periods.size() * 9 / 10] / 10'000.0, periods.size());
    return 0;
}
