// Where the UI thread and the worker threads meet: timers armed from any
// thread and fired on the UI thread, the synchronise call, and blocking
// waits that wake on the write that ends them. Nothing here spins.
//
// The scheduler also counts the workers that are running (neither blocked
// nor ended). With a virtual clock the UI thread moves time on only when
// that count is zero, which makes a whole game deterministic in tests.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using TMicros = std::int64_t;
constexpr TMicros kNever = std::numeric_limits<TMicros>::max();

class TClock {
public:
    virtual ~TClock() = default;
    virtual TMicros Now() const = 0;
};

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

class TTimer;

class TScheduler {
public:
    explicit TScheduler(TClock& clock) : clock_(clock) {}
    ~TScheduler();

    TClock& Clock() { return clock_; }

    // Blocks the calling thread while `word` holds `value`. Every write that
    // may end such a wait goes through Store or Add, which wake the waiters.
    void WaitWhile(const std::atomic<int>& word, int value);
    void Store(std::atomic<int>& word, int value);
    int Add(std::atomic<int>& word, int delta);  // returns the new value

    // Runs `method` on the UI thread at its next opportunity and blocks
    // until it has returned; rethrows what it threw. Once stopping, returns
    // without running it.
    void Synchronize(const std::function<void()>& method);

    // Timers: armed from any thread, due one interval later, fired by the UI.
    void Arm(TTimer& timer);
    void Disarm(TTimer& timer);
    void Forget(TTimer& timer);  // the timer is going away

    // Starts a worker thread; it counts as running until it blocks or ends.
    // `order`, if given, gets its place among the threads started (1 for
    // the first) before it runs. Throws TPlatformError when no thread can
    // be had, and keeps that failure for StartFailure.
    void StartThread(std::function<void()> body, int* order = nullptr);
    // The first thread start that failed, on any thread; null if none did.
    std::exception_ptr StartFailure();

    // UI side. Runs one pending synchronise or one due timer; false if none.
    bool RunOneReady();
    TMicros NextDue();
    // The UI thread is about to sleep until `deadline`; a timer armed for
    // earlier, or a synchronise request, calls the waker.
    void SleepingUntil(TMicros deadline);
    void Awake();
    void SetWaker(std::function<void()> waker);
    // Virtual time: blocks until every worker is blocked or has ended.
    void WaitUntilWorkersBlocked();
    int RunningWorkers();

    // Releases every wait, drops pending work without running it, stops
    // timers for good, then joins all workers.
    void Stop();

private:
    struct Waiter {
        const std::atomic<int>* word;
        int value;
        bool released = false;
        std::condition_variable cv{};
    };
    struct SyncRequest {
        const std::function<void()>* method;
        std::atomic<int> done{0};
        std::exception_ptr error{};
    };

    // All below with the lock held.
    void ReleaseWaiters(const std::atomic<int>* word);
    void BlockOn(std::unique_lock<std::mutex>& lock, Waiter& waiter);
    void WorkerStopped();
    void Wake();

    TClock& clock_;
    std::mutex mutex_;
    std::condition_variable quiet_;  // running_ fell to zero
    std::vector<Waiter*> waiters_;
    std::deque<SyncRequest*> syncs_;
    std::vector<TTimer*> armed_;  // in arming order
    std::vector<std::thread> threads_;
    int alive_ = 0;    // started and not ended
    int running_ = 0;  // alive and not blocked
    bool stopping_ = false;
    TMicros sleepingUntil_ = std::numeric_limits<TMicros>::min();
    std::function<void()> waker_;
    std::exception_ptr startFailure_;
};

// The scheduler of the running application.
TScheduler& Scheduler();
void SetScheduler(TScheduler* scheduler);

// A one-shot-by-convention timer: once enabled it fires every Interval
// milliseconds on the UI thread until it is disabled; the game's handlers
// disable their timer as their last action.
class TTimer {
public:
    TTimer() = default;
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval = 1000;  // milliseconds
    std::function<void()> OnTimer;

    bool Enabled() const { return enabled_.load() == 1; }
    void SetEnabled(bool enabled);
    // Blocks the calling worker until Enabled reads false.
    void WaitUntilDisabled() const;

private:
    friend class TScheduler;
    std::atomic<int> enabled_{0};
    TMicros due_ = kNever;
    unsigned arms_ = 0;  // tells a re-arm during the handler from no change
};

// A counter that every change of a shared state bumps; a worker with
// nothing to do waits for it to move.
class TChangeCounter {
public:
    int Value() const { return value_.load(); }
    void Bump() { Scheduler().Add(value_, 1); }
    void WaitForChangeFrom(int seen) const { Scheduler().WaitWhile(value_, seen); }

private:
    std::atomic<int> value_{0};
};
