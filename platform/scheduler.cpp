#include "scheduler.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include "backend.h"

namespace {
TScheduler* current = nullptr;
}

TScheduler& Scheduler() { return *current; }
void SetScheduler(TScheduler* scheduler) { current = scheduler; }

TMicros TRealClock::Now() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

TScheduler::~TScheduler() { Stop(); }

void TScheduler::BlockOn(std::unique_lock<std::mutex>& lock, Waiter& waiter) {
    waiters_.push_back(&waiter);
    if (--running_ == 0) quiet_.notify_all();
    waiter.cv.wait(lock, [&] { return waiter.released; });
}

void TScheduler::ReleaseWaiters(const std::atomic<int>* word) {
    // A released worker counts as running from this moment, before it has
    // even woken: so the UI never sees a quiet moment that is not one.
    auto it = std::remove_if(waiters_.begin(), waiters_.end(), [&](Waiter* w) {
        if (word && (w->word != word || w->word->load() == w->value)) return false;
        w->released = true;
        ++running_;
        w->cv.notify_one();
        return true;
    });
    waiters_.erase(it, waiters_.end());
}

void TScheduler::WaitWhile(const std::atomic<int>& word, int value) {
    std::unique_lock lock(mutex_);
    if (stopping_ || word.load() != value) return;
    Waiter waiter{&word, value};
    BlockOn(lock, waiter);
}

void TScheduler::Store(std::atomic<int>& word, int value) {
    std::lock_guard lock(mutex_);
    word.store(value);
    ReleaseWaiters(&word);
}

int TScheduler::Add(std::atomic<int>& word, int delta) {
    std::lock_guard lock(mutex_);
    int now = word.fetch_add(delta) + delta;
    ReleaseWaiters(&word);
    return now;
}

void TScheduler::Wake() {
    if (waker_) waker_();
}

void TScheduler::Synchronize(const std::function<void()>& method) {
    SyncRequest request{&method};
    {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        syncs_.push_back(&request);
        Wake();
        Waiter waiter{&request.done, 0};
        BlockOn(lock, waiter);
    }
    if (request.error) std::rethrow_exception(request.error);
}

void TScheduler::Arm(TTimer& timer) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    timer.enabled_.store(1);
    timer.due_ = clock_.Now() + TMicros(timer.Interval) * 1000;
    ++timer.arms_;
    if (std::find(armed_.begin(), armed_.end(), &timer) == armed_.end()) armed_.push_back(&timer);
    if (timer.due_ < sleepingUntil_) Wake();
}

void TScheduler::Disarm(TTimer& timer) {
    std::lock_guard lock(mutex_);
    timer.enabled_.store(0);
    timer.due_ = kNever;
    armed_.erase(std::remove(armed_.begin(), armed_.end(), &timer), armed_.end());
    ReleaseWaiters(&timer.enabled_);
}

void TScheduler::Forget(TTimer& timer) {
    std::lock_guard lock(mutex_);
    armed_.erase(std::remove(armed_.begin(), armed_.end(), &timer), armed_.end());
}

void TScheduler::StartThread(std::function<void()> body, int* order) {
    std::lock_guard lock(mutex_);
    try {
        threads_.emplace_back([this, body = std::move(body)] {
            body();
            WorkerStopped();
        });
    } catch (const std::system_error& e) {
        // No thread to be had (memory, a limit): the game cannot go on.
        // The failure is kept for the UI thread too, since a worker that
        // starts another would only end quietly.
        TPlatformError error(std::string("cannot start the game's threads: ") + e.what());
        if (!startFailure_) startFailure_ = std::make_exception_ptr(error);
        Wake();
        throw error;
    }
    if (order) *order = int(threads_.size());
    ++alive_;  // the new thread needs the lock held here to count itself out
    ++running_;
}

std::exception_ptr TScheduler::StartFailure() {
    std::lock_guard lock(mutex_);
    return startFailure_;
}

void TScheduler::WorkerStopped() {
    std::lock_guard lock(mutex_);
    --alive_;
    if (--running_ == 0 || alive_ == 0) quiet_.notify_all();
}

bool TScheduler::RunOneReady() {
    std::unique_lock lock(mutex_);
    if (!syncs_.empty()) {
        SyncRequest* request = syncs_.front();
        syncs_.pop_front();
        lock.unlock();
        try {
            (*request->method)();
        } catch (...) {
            request->error = std::current_exception();
        }
        Store(request->done, 1);
        return true;
    }
    TMicros now = clock_.Now();
    TTimer* next = nullptr;
    for (TTimer* t : armed_)
        if (t->due_ <= now && (!next || t->due_ < next->due_)) next = t;
    if (!next) return false;
    // While its handler runs the timer is not due again.
    next->due_ = kNever;
    unsigned arms = next->arms_;
    lock.unlock();
    auto rearm = [&] {
        std::lock_guard again(mutex_);
        if (next->enabled_.load() == 1 && next->arms_ == arms)
            next->due_ = clock_.Now() + TMicros(next->Interval) * 1000;
    };
    try {
        if (next->OnTimer) next->OnTimer();
    } catch (...) {
        rearm();
        throw;
    }
    rearm();
    return true;
}

TMicros TScheduler::NextDue() {
    std::lock_guard lock(mutex_);
    if (!syncs_.empty()) return clock_.Now();
    TMicros due = kNever;
    for (TTimer* t : armed_) due = std::min(due, t->due_);
    return due;
}

void TScheduler::SleepingUntil(TMicros deadline) {
    std::lock_guard lock(mutex_);
    sleepingUntil_ = deadline;
}

void TScheduler::Awake() {
    std::lock_guard lock(mutex_);
    sleepingUntil_ = std::numeric_limits<TMicros>::min();
}

void TScheduler::SetWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void TScheduler::WaitUntilWorkersBlocked() {
    std::unique_lock lock(mutex_);
    quiet_.wait(lock, [&] { return running_ == 0; });
}

int TScheduler::RunningWorkers() {
    std::lock_guard lock(mutex_);
    return running_;
}

void TScheduler::Stop() {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        for (TTimer* t : armed_) {
            t->enabled_.store(0);
            t->due_ = kNever;
        }
        armed_.clear();
        for (SyncRequest* request : syncs_) request->done.store(1);
        syncs_.clear();
        ReleaseWaiters(nullptr);
        quiet_.wait(lock, [&] { return alive_ == 0; });
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
}

TTimer::~TTimer() {
    if (current) current->Forget(*this);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled) Scheduler().Arm(*this);
    else Scheduler().Disarm(*this);
}

void TTimer::WaitUntilDisabled() const { Scheduler().WaitWhile(enabled_, 1); }
