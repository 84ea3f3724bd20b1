// Where the UI thread and the worker threads meet: timers armed from any
// thread and fired on the UI thread, the synchronise call, and blocking
// waits that wake on the write that ends them. Nothing here spins.
//
// A timer due on a real clock also has an alarm when the backend offers
// one (clock.h, TAlarm).
//
// The scheduler also counts the workers that are running (neither blocked
// nor ended). With a virtual clock the UI thread moves time on only when
// that count is zero, which makes a whole game deterministic in tests.
//
// Where the system has no threads to give, the workers are fibers on the
// UI thread instead, run cooperatively: each runs until it waits (or
// ends), and the UI thread runs every worker that can go on whenever it
// asks for work (RunOneReady, NextDue, SleepingUntil,
// WaitUntilWorkersBlocked, Stop). A worker's wait hands the thread back to
// the UI's loop; nothing else changes for the game.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "fiber.h"

class TTimer;

class TScheduler {
public:
    // With `fibers`, the workers are fibers run by the UI thread; without,
    // threads of their own.
    explicit TScheduler(TClock& clock, TFiberMaker fibers = nullptr);
    ~TScheduler();

    // Blocks the calling thread while `word` holds `value`. Every write that
    // may end such a wait goes through Store or Add, which wake the waiters.
    // With `worthWaking`, a write that changes `word` wakes the waiter only
    // if `worthWaking()` then holds; the writer's thread calls it, under the
    // scheduler's lock, so it must only read atomics.
    void WaitWhile(const std::atomic<int>& word, int value, bool (*worthWaking)() = nullptr);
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
    // While held, StartThread only notes the thread (and its order); it
    // starts, in order, at ReleaseThreadStarts, or at Stop. A held thread
    // counts as neither alive nor running until then. (In a browser a new
    // thread loads the game's whole code first; the first frame need not
    // wait for that.)
    void HoldThreadStarts();
    void ReleaseThreadStarts();

    // UI side. Runs one pending synchronise or one due timer; false if none.
    bool RunOneReady();
    TMicros NextDue();
    // The UI thread is about to sleep until `latest` or the next timer due,
    // whichever comes first, and the deadline is returned (now, if a
    // synchronise is pending). Until Awake, a timer armed for earlier (one
    // without an alarm) or a synchronise request calls the waker.
    TMicros SleepingUntil(TMicros latest);
    void Awake();
    void SetWaker(std::function<void()> waker);
    // Where timers get their alarms (the backend). With none, or when it
    // gives none, arming a timer due before the UI thread's deadline wakes it.
    void SetAlarmMaker(std::function<std::unique_ptr<TAlarm>()> maker);
    // Virtual time: blocks until every worker is blocked or has ended.
    void WaitUntilWorkersBlocked();
    // The workers not blocked; the tests check the quiet moment by it.
    int RunningWorkers();
    bool WorkersAreFibers() const { return fibers_ != nullptr; }

    // Releases every wait, drops pending work without running it, stops
    // timers for good, then joins all workers.
    void Stop();

private:
    struct Worker;
    // One per thread that has blocked, kept until the scheduler goes, so a
    // releaser may wake it after letting go of the lock (see Woken).
    struct Waiter {
        Worker* worker = nullptr;  // a fiber's: released, it is resumed by the loop
        const std::atomic<int>* word = nullptr;
        int value = 0;
        bool (*worthWaking)() = nullptr;
        std::mutex mutex{};  // guards released
        bool released = false;
        std::condition_variable cv{};
    };
    // A worker run as a fiber, and its waiter.
    struct Worker {
        std::unique_ptr<TFiber> fiber{};
        Waiter waiter{};
        bool ended = false;
    };
    class Woken;
    struct SyncRequest {
        const std::function<void()>* method;
        std::atomic<int> done{0};
        std::exception_ptr error{};
    };

    // All below with the lock held.
    void ReleaseWaiters(const std::atomic<int>* word, Woken& woken);
    Waiter& OwnWaiter();
    void BlockOn(std::unique_lock<std::mutex>& lock, Waiter& waiter);
    void Launch(std::function<void()> body);
    void LaunchFiber(std::function<void()> body);
    [[noreturn]] void StartFailed(const std::string& why);
    void LaunchHeld();
    void WorkerStopped();
    void Wake();
    void SetAlarm(TTimer& timer);
    // Without the lock, on the UI thread: resumes the workers that can go
    // on, each until it waits or ends, until none can (fibers only).
    void RunReadyWorkers();

    TClock& clock_;
    std::mutex mutex_;
    std::condition_variable quiet_;  // running_ fell to zero
    std::vector<Waiter*> waiters_;  // blocked now
    std::vector<std::unique_ptr<Waiter>> ownWaiters_;  // one per thread that has blocked
    const std::uint64_t serial_;  // tells this scheduler from an earlier one at the same address
    std::deque<SyncRequest*> syncs_;
    std::vector<TTimer*> armed_;  // in arming order
    std::vector<std::thread> threads_;
    bool holding_ = false;
    std::vector<std::function<void()>> held_;  // in the order they were asked for
    int ordered_ = 0;  // threads asked for, started or held
    int alive_ = 0;    // started and not ended
    int running_ = 0;  // alive and not blocked
    bool stopping_ = false;
    TMicros sleepingUntil_ = std::numeric_limits<TMicros>::min();
    std::function<void()> waker_;
    std::exception_ptr startFailure_;
    std::function<std::unique_ptr<TAlarm>()> alarmMaker_;
    // Fibers only: every worker alive, those released and not yet resumed
    // (in the order released), and the one running now (null: the loop).
    const TFiberMaker fibers_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::deque<Worker*> ready_;
    Worker* runningWorker_ = nullptr;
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

    // The timer's Enabled as the game's design names it; the tests read it.
    bool Enabled() const { return enabled_.load() == 1; }
    void SetEnabled(bool enabled);
    // Blocks the calling worker until Enabled reads false.
    void WaitUntilDisabled() const;

private:
    friend class TScheduler;
    std::atomic<int> enabled_{0};
    TMicros due_ = kNever;
    unsigned arms_ = 0;  // tells a re-arm during the handler from no change
    std::unique_ptr<TAlarm> alarm_;  // made at the first arming, if the backend offers one
};

// A counter that every change of a shared state bumps; a worker with
// nothing to do waits for it to move. With `worthWaking`, it sleeps through
// the changes after which that test fails (the bumping thread runs it):
// changes that cannot give this worker work.
class TChangeCounter {
public:
    int Value() const { return value_.load(); }
    void Bump() { Scheduler().Add(value_, 1); }
    void WaitForChangeFrom(int seen, bool (*worthWaking)() = nullptr) const {
        Scheduler().WaitWhile(value_, seen, worthWaking);
    }

private:
    std::atomic<int> value_{0};
};
