#include "scheduler.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include "platform_error.h"

namespace {
TScheduler* current = nullptr;
std::atomic<std::uint64_t> schedulersMade{0};

// The calling thread's waiter, and the scheduler it belongs to.
struct OwnWaiterOf {
    std::uint64_t scheduler = 0;
    void* waiter = nullptr;
};
thread_local OwnWaiterOf ownWaiter;
}  // namespace

// Released waiters are woken once the scheduler's lock is let go: a worker
// woken while its waker still holds the lock (on a shared core the woken
// thread often runs at once) would run into the lock at its next arming and
// sleep again, one more thread switch per step. Declared before the lock,
// so that it is destroyed after it.
class TScheduler::Woken {
public:
    Woken() = default;
    Woken(const Woken&) = delete;
    Woken& operator=(const Woken&) = delete;
    ~Woken() { WakeAll(); }

    void Add(Waiter* waiter) {
        if (count_ == kRoom) waiter->cv.notify_one();  // safe under the lock too, only dearer
        else list_[count_++] = waiter;
    }
    void WakeAll() {
        for (int i = 0; i < count_; ++i) list_[i]->cv.notify_one();
        count_ = 0;
    }

private:
    static constexpr int kRoom = 8;
    Waiter* list_[kRoom] = {};
    int count_ = 0;
};

TScheduler::TScheduler(TClock& clock, TFiberMaker fibers)
    : clock_(clock), serial_(++schedulersMade), fibers_(fibers) {}

TScheduler& Scheduler() { return *current; }
void SetScheduler(TScheduler* scheduler) { current = scheduler; }

TScheduler::~TScheduler() { Stop(); }

TScheduler::Waiter& TScheduler::OwnWaiter() {
    // Fibers share the UI thread: each has its own waiter, the loop the thread's.
    if (runningWorker_) return runningWorker_->waiter;
    if (ownWaiter.scheduler != serial_) {
        ownWaiters_.push_back(std::make_unique<Waiter>());
        ownWaiter = {serial_, ownWaiters_.back().get()};
    }
    return *static_cast<Waiter*>(ownWaiter.waiter);
}

void TScheduler::BlockOn(std::unique_lock<std::mutex>& lock, Waiter& waiter) {
    if (fibers_) {
        waiter.released = false;
        waiters_.push_back(&waiter);
        --running_;
        lock.unlock();
        if (waiter.worker) {
            waiter.worker->fiber->Suspend();  // the loop resumes it once released
            return;
        }
        // The loop itself waits (the game's never does): only the workers can end it.
        RunReadyWorkers();
        lock.lock();
        if (waiter.released) return;
        waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), &waiter), waiters_.end());
        ++running_;
        throw TPlatformError("the game's UI waits for a worker that cannot go on");
    }
    std::unique_lock mine(waiter.mutex);
    waiter.released = false;
    waiters_.push_back(&waiter);
    if (--running_ == 0) quiet_.notify_all();
    lock.unlock();
    // A wake-up left over from an earlier wait finds released still false.
    waiter.cv.wait(mine, [&] { return waiter.released; });
}

void TScheduler::ReleaseWaiters(const std::atomic<int>* word, Woken& woken) {
    // A released worker counts as running from this moment, before it has
    // even woken: so the UI never sees a quiet moment that is not one.
    auto it = std::remove_if(waiters_.begin(), waiters_.end(), [&](Waiter* w) {
        if (word && (w->word != word || w->word->load() == w->value || (w->worthWaking && !w->worthWaking())))
            return false;
        ++running_;
        {
            std::lock_guard theirs(w->mutex);
            w->released = true;
        }
        if (w->worker) ready_.push_back(w->worker);
        else woken.Add(w);
        return true;
    });
    waiters_.erase(it, waiters_.end());
}

void TScheduler::WaitWhile(const std::atomic<int>& word, int value, bool (*worthWaking)()) {
    std::unique_lock lock(mutex_);
    if (stopping_ || word.load() != value) return;
    Waiter& waiter = OwnWaiter();
    waiter.word = &word;
    waiter.value = value;
    waiter.worthWaking = worthWaking;
    BlockOn(lock, waiter);
}

void TScheduler::Store(std::atomic<int>& word, int value) {
    Woken woken;
    std::lock_guard lock(mutex_);
    word.store(value);
    ReleaseWaiters(&word, woken);
}

int TScheduler::Add(std::atomic<int>& word, int delta) {
    Woken woken;
    std::lock_guard lock(mutex_);
    int now = word.fetch_add(delta) + delta;
    ReleaseWaiters(&word, woken);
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
        Waiter& waiter = OwnWaiter();
        waiter.word = &request.done;
        waiter.value = 0;
        waiter.worthWaking = nullptr;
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
    if (!timer.alarm_ && alarmMaker_) timer.alarm_ = alarmMaker_();
    // With an alarm the sleeping UI thread wakes when it rings, not now (clock.h).
    if (timer.alarm_) SetAlarm(timer);
    else if (timer.due_ < sleepingUntil_) Wake();
}

void TScheduler::SetAlarm(TTimer& timer) {
    if (timer.alarm_) timer.alarm_->Set(timer.due_);
}

void TScheduler::Disarm(TTimer& timer) {
    Woken woken;
    std::lock_guard lock(mutex_);
    timer.enabled_.store(0);
    // A timer disabled by its own handler (due_ is kNever while it runs) has
    // rung its alarm already: only an alarm still to ring needs silencing.
    if (timer.due_ != kNever) {
        timer.due_ = kNever;
        SetAlarm(timer);
    }
    armed_.erase(std::remove(armed_.begin(), armed_.end(), &timer), armed_.end());
    ReleaseWaiters(&timer.enabled_, woken);
}

void TScheduler::Forget(TTimer& timer) {
    std::lock_guard lock(mutex_);
    armed_.erase(std::remove(armed_.begin(), armed_.end(), &timer), armed_.end());
}

void TScheduler::StartThread(std::function<void()> body, int* order) {
    std::lock_guard lock(mutex_);
    // Everything the new thread reads is written before it starts: a body
    // that returns at once may free the object `order` lies in before
    // Launch has even returned here.
    ++ordered_;
    if (order) *order = ordered_;
    if (holding_ && !stopping_) held_.push_back(std::move(body));
    else Launch(std::move(body));
}

void TScheduler::HoldThreadStarts() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void TScheduler::ReleaseThreadStarts() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    LaunchHeld();
}

void TScheduler::LaunchHeld() {
    std::vector<std::function<void()>> held;
    held.swap(held_);
    for (auto& body : held) Launch(std::move(body));
}

void TScheduler::Launch(std::function<void()> body) {
    if (fibers_) {
        LaunchFiber(std::move(body));
        return;
    }
    try {
        threads_.emplace_back([this, body = std::move(body)] {
            body();
            WorkerStopped();
        });
    } catch (const std::system_error& e) {
        StartFailed(e.what());
    }
    ++alive_;  // the new thread needs the lock held here to count itself out
    ++running_;
}

// A fiber is only made here; the loop runs it when it next asks for work.
void TScheduler::LaunchFiber(std::function<void()> body) {
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->waiter.worker = w;
    w->fiber = fibers_([this, w, body = std::move(body)] {
        body();
        WorkerStopped();
        w->ended = true;
    });
    if (!w->fiber) StartFailed("no stack for a worker");
    workers_.push_back(std::move(worker));
    ready_.push_back(w);
    ++alive_;
    ++running_;
}

// No thread to be had (memory, a limit): the game cannot go on. The
// failure is kept for the UI thread too, since a worker that starts
// another would only end quietly.
void TScheduler::StartFailed(const std::string& why) {
    TPlatformError error("cannot start the game's threads: " + why);
    if (!startFailure_) startFailure_ = std::make_exception_ptr(error);
    Wake();
    throw error;
}

void TScheduler::RunReadyWorkers() {
    if (!fibers_ || runningWorker_) return;
    for (;;) {
        Worker* worker = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (ready_.empty()) return;
            worker = ready_.front();
            ready_.pop_front();
        }
        runningWorker_ = worker;
        worker->fiber->Resume();
        runningWorker_ = nullptr;
        if (worker->ended) {
            // Off its stack now: it may go.
            std::lock_guard lock(mutex_);
            auto mine = [&](const std::unique_ptr<Worker>& w) { return w.get() == worker; };
            workers_.erase(std::remove_if(workers_.begin(), workers_.end(), mine), workers_.end());
        }
    }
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
    RunReadyWorkers();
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
        if (next->enabled_.load() == 0) return;  // the usual end: the handler disabled it
        std::lock_guard again(mutex_);
        if (next->enabled_.load() == 1 && next->arms_ == arms) {
            next->due_ = clock_.Now() + TMicros(next->Interval) * 1000;
            SetAlarm(*next);
        }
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
    RunReadyWorkers();
    std::lock_guard lock(mutex_);
    if (!syncs_.empty()) return clock_.Now();
    TMicros due = kNever;
    for (TTimer* t : armed_) due = std::min(due, t->due_);
    return due;
}

TMicros TScheduler::SleepingUntil(TMicros latest) {
    RunReadyWorkers();
    std::lock_guard lock(mutex_);
    TMicros deadline = latest;
    if (!syncs_.empty()) deadline = clock_.Now();
    for (TTimer* t : armed_) deadline = std::min(deadline, t->due_);
    sleepingUntil_ = deadline;
    return deadline;
}

void TScheduler::Awake() {
    std::lock_guard lock(mutex_);
    sleepingUntil_ = std::numeric_limits<TMicros>::min();
}

void TScheduler::SetWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void TScheduler::SetAlarmMaker(std::function<std::unique_ptr<TAlarm>()> maker) {
    std::lock_guard lock(mutex_);
    alarmMaker_ = std::move(maker);
}

void TScheduler::WaitUntilWorkersBlocked() {
    RunReadyWorkers();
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
        // A held thread still runs its body, as a started one does: it finds
        // everything stopping and ends.
        holding_ = false;
        try {
            LaunchHeld();
        } catch (const TPlatformError&) {
            // kept in startFailure_; the threads started are joined below
        }
        for (TTimer* t : armed_) {
            t->enabled_.store(0);
            t->due_ = kNever;
            SetAlarm(*t);
        }
        armed_.clear();
        for (SyncRequest* request : syncs_) request->done.store(1);
        syncs_.clear();
        Woken woken;
        ReleaseWaiters(nullptr, woken);
        woken.WakeAll();  // now: the lock is held until they have all ended
        if (fibers_) {
            // Every wait returns at once now: each fiber runs to its end.
            lock.unlock();
            RunReadyWorkers();
            lock.lock();
        }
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
