// Timers armed from worker threads, the synchronise call, waiting without
// spinning, and stopping: the machinery every worker of the game stands on.
// Each case runs twice: with the workers as threads, and as fibers run
// cooperatively by the UI thread (the browser build without threads).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fiber.h"
#include "scheduler.h"
#include "thread.h"

namespace {

// How the workers run: threads of their own (no maker), or fibers.
struct WorkerKind {
    const char* name;
    TFiberMaker fibers;
};
const WorkerKind kWorkerKinds[] = {{"Threads", nullptr}, {"Fibers", &MakeFiber}};

class SchedulerTest : public ::testing::TestWithParam<WorkerKind> {
protected:
    SchedulerTest() { SetScheduler(&scheduler); }
    ~SchedulerTest() override {
        scheduler.Stop();
        SetScheduler(nullptr);
    }

    // The UI thread's loop on virtual time, in its simplest form: wait until
    // every worker is blocked, run what is ready, else move to the next timer.
    void RunUntil(TMillis ms) {
        TMicros t = ms * 1000;
        for (;;) {
            scheduler.WaitUntilWorkersBlocked();
            if (scheduler.RunOneReady()) continue;
            TMicros next = scheduler.NextDue();
            if (next > t) break;
            clock.AdvanceTo(next);
        }
        clock.AdvanceTo(t);
    }

    TVirtualClock clock;
    TScheduler scheduler{clock, GetParam().fibers};
};

INSTANTIATE_TEST_SUITE_P(Workers, SchedulerTest, ::testing::ValuesIn(kWorkerKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Cases that need workers running beside the UI thread: a worker that
// never waits holds a fiber's thread for good.
class ThreadedSchedulerTest : public ::testing::Test {
protected:
    ThreadedSchedulerTest() { SetScheduler(&scheduler); }
    ~ThreadedSchedulerTest() override {
        scheduler.Stop();
        SetScheduler(nullptr);
    }

    TVirtualClock clock;
    TScheduler scheduler{clock};
};

TEST_P(SchedulerTest, HandshakeFiresOneIntervalAfterArmingAndReleasesTheWorker) {
    TTimer timer;
    timer.Interval = 100;
    std::vector<TMicros> fired, released;
    timer.OnTimer = [&] {
        fired.push_back(clock.Now());
        timer.SetEnabled(false);  // last: releases the worker
    };
    scheduler.StartThread([&] {
        for (int i = 0; i < 3; ++i) {
            timer.SetEnabled(true);
            timer.WaitUntilDisabled();
            released.push_back(clock.Now());
        }
    });
    RunUntil(1000);
    EXPECT_EQ(fired, (std::vector<TMicros>{100000, 200000, 300000}));
    EXPECT_EQ(released, fired);
}

TEST_P(SchedulerTest, TimerLeftEnabledFiresAgainEachInterval) {
    TTimer timer;
    timer.Interval = 10;
    int fired = 0;
    std::vector<TMicros> at;
    timer.OnTimer = [&] {
        at.push_back(clock.Now());
        if (++fired == 4) timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    RunUntil(1000);
    EXPECT_EQ(fired, 4);
    EXPECT_FALSE(timer.Enabled());
    // One interval apart: a timer its handler leaves enabled is not due again at once.
    EXPECT_EQ(at, (std::vector<TMicros>{10000, 20000, 30000, 40000}));
}

TEST_P(SchedulerTest, SynchronizeRunsOnTheUiThreadAndBlocksTheCaller) {
    std::thread::id ui = std::this_thread::get_id(), ranOn;
    std::atomic<int> after{0};
    scheduler.StartThread([&] {
        scheduler.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        after = 1;
    });
    RunUntil(0);
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(after.load(), 1);
}

TEST_P(SchedulerTest, SynchronizedFailureEndsUpInTheCaller) {
    std::atomic<int> caught{0};
    scheduler.StartThread([&] {
        try {
            scheduler.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = 1;
        }
    });
    RunUntil(0);
    EXPECT_EQ(caught.load(), 1);
}

TEST_P(SchedulerTest, QuietOnlyWhenEveryWorkerIsBlocked) {
    std::atomic<int> word{0};
    std::atomic<int> woke{0};
    scheduler.StartThread([&] {
        scheduler.WaitWhile(word, 0);
        woke = 1;
    });
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(scheduler.RunningWorkers(), 0);
    // The write that releases the worker counts it as running at once, so
    // the next quiet moment comes only after it has done its work.
    scheduler.Store(word, 1);
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(woke.load(), 1);
}

TEST_P(SchedulerTest, ChangeCounterWakesAWaitingWorker) {
    TChangeCounter changes;
    std::atomic<int> passes{0};
    std::atomic<int> stop{0};
    scheduler.StartThread([&] {
        while (stop == 0) {
            int seen = changes.Value();
            ++passes;
            changes.WaitForChangeFrom(seen);
        }
    });
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(passes.load(), 1);  // one pass, then asleep: no spinning
    changes.Bump();
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(passes.load(), 2);
    stop = 1;
    changes.Bump();
    scheduler.WaitUntilWorkersBlocked();  // it has ended: the locals it uses may go
}

std::atomic<bool> worthIt{false};
bool WorthIt() { return worthIt.load(); }

TEST_P(SchedulerTest, ChangeCounterSleepsThroughChangesNotWorthWakingFor) {
    TChangeCounter changes;
    std::atomic<int> passes{0};
    std::atomic<int> stop{0};
    worthIt = false;
    scheduler.StartThread([&] {
        while (stop == 0) {
            int seen = changes.Value();
            ++passes;
            changes.WaitForChangeFrom(seen, WorthIt);
        }
    });
    scheduler.WaitUntilWorkersBlocked();
    changes.Bump();
    changes.Bump();
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(passes.load(), 1);  // slept through both
    worthIt = true;
    changes.Bump();
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(passes.load(), 2);
    stop = 1;
    changes.Bump();
    scheduler.WaitUntilWorkersBlocked();
}

// An alarm that only records what it was set to.
class RecordedAlarm : public TAlarm {
public:
    explicit RecordedAlarm(std::vector<TMicros>& log) : log_(log) {}
    void Set(TMicros due) override { log_.push_back(due); }

private:
    std::vector<TMicros>& log_;
};

// A worker arms a 100 ms timer while the UI thread sleeps with nothing due.
TEST(SchedulerAlarmTest, AWorkerArmingATimerSetsItsAlarmOrElseWakesTheUiThread) {
    struct Case {
        bool alarmOffered;
        int wakes;
        std::vector<TMicros> alarm;  // what the alarm was set to, in order
    } cases[] = {
        {true, 0, {100000}},  // the handler's disabling leaves the rung alarm alone
        {false, 1, {}},
    };
    for (const WorkerKind& kind : kWorkerKinds)
    for (const Case& c : cases) {
        TVirtualClock clock;
        TScheduler scheduler(clock, kind.fibers);
        SetScheduler(&scheduler);
        int wakes = 0;
        std::vector<TMicros> alarm;
        scheduler.SetWaker([&] { ++wakes; });
        scheduler.SetAlarmMaker([&]() -> std::unique_ptr<TAlarm> {
            if (!c.alarmOffered) return nullptr;
            return std::make_unique<RecordedAlarm>(alarm);
        });
        TTimer timer;
        timer.Interval = 100;
        timer.OnTimer = [&] { timer.SetEnabled(false); };
        scheduler.SleepingUntil(kNever);
        scheduler.StartThread([&] {
            timer.SetEnabled(true);
            timer.WaitUntilDisabled();
        });
        scheduler.WaitUntilWorkersBlocked();
        scheduler.Awake();
        EXPECT_EQ(wakes, c.wakes) << kind.name << ", alarm offered: " << c.alarmOffered;
        clock.AdvanceTo(scheduler.NextDue());
        EXPECT_TRUE(scheduler.RunOneReady());
        scheduler.WaitUntilWorkersBlocked();  // the worker has ended
        EXPECT_EQ(alarm, c.alarm) << kind.name << ", alarm offered: " << c.alarmOffered;
        scheduler.Stop();
        SetScheduler(nullptr);
    }
}

// The UI's loop on a real clock never waits for the workers: with fibers,
// asking for work runs them, so the sleep's deadline already counts the
// timer a released worker arms again (else the game would sleep for good).
TEST(FiberSchedulerTest, TheLoopOnARealClockRunsReleasedWorkersBeforeItSleeps) {
    TVirtualClock clock;
    TScheduler scheduler(clock, &MakeFiber);
    SetScheduler(&scheduler);
    TTimer timer;
    timer.Interval = 100;
    std::vector<TMicros> fired;
    int synced = 0;
    timer.OnTimer = [&] {
        fired.push_back(clock.Now());
        timer.SetEnabled(false);
    };
    scheduler.StartThread([&] {
        for (int i = 0; i < 3; ++i) {
            timer.SetEnabled(true);
            timer.WaitUntilDisabled();
            scheduler.Synchronize([&] { ++synced; });
        }
    });
    for (int round = 0; round < 3; ++round) {
        while (scheduler.RunOneReady()) {
        }
        TMicros deadline = scheduler.SleepingUntil(kNever);
        ASSERT_NE(deadline, kNever) << "round " << round;
        clock.AdvanceTo(deadline);
        scheduler.Awake();
    }
    while (scheduler.RunOneReady()) {
    }
    EXPECT_EQ(fired, (std::vector<TMicros>{100000, 200000, 300000}));
    EXPECT_EQ(synced, 3);
    EXPECT_EQ(scheduler.RunningWorkers(), 0);
    scheduler.Stop();
    SetScheduler(nullptr);
}

TEST(SchedulerAlarmTest, DisablingATimerBeforeItRingsSilencesItsAlarm) {
    TVirtualClock clock;
    TScheduler scheduler(clock);
    SetScheduler(&scheduler);
    std::vector<TMicros> alarm;
    scheduler.SetAlarmMaker([&] { return std::make_unique<RecordedAlarm>(alarm); });
    TTimer timer;
    timer.Interval = 100;
    timer.SetEnabled(true);
    clock.AdvanceTo(50000);
    timer.SetEnabled(false);
    EXPECT_EQ(alarm, (std::vector<TMicros>{100000, kNever}));
    scheduler.Stop();
    SetScheduler(nullptr);
}

TEST_P(SchedulerTest, StopReleasesEveryWaitWithoutRunningPendingWork) {
    TTimer timer;
    timer.Interval = 100;
    int fired = 0, synced = 0;
    timer.OnTimer = [&] { ++fired; };
    std::atomic<int> never{0};
    TChangeCounter changes;
    scheduler.StartThread([&] {
        timer.SetEnabled(true);
        timer.WaitUntilDisabled();
    });
    scheduler.StartThread([&] { scheduler.Synchronize([&] { ++synced; }); });
    scheduler.StartThread([&] { scheduler.WaitWhile(never, 0); });
    scheduler.StartThread([&] { changes.WaitForChangeFrom(changes.Value()); });
    scheduler.StartThread([&] { changes.WaitForChangeFrom(changes.Value(), [] { return false; }); });
    scheduler.WaitUntilWorkersBlocked();
    scheduler.Stop();  // returns only once all five have ended
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(synced, 0);
    EXPECT_FALSE(timer.Enabled());
    // After stopping, nothing blocks and nothing is scheduled.
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.Enabled());
    scheduler.WaitWhile(never, 0);
}

}  // namespace

namespace {

class Failing : public TThread {
public:
    std::atomic<int>* reached;
    explicit Failing(std::atomic<int>* r) : reached(r) {}

protected:
    void Execute() override {
        *reached = 1;
        throw std::runtime_error("a worker's body fails");
    }
};

class Looping : public TThread {
public:
    std::atomic<int> passes{0};
    std::atomic<int> stop{0};

protected:
    void Execute() override {
        while (stop == 0) ++passes;
    }
};

TEST_F(ThreadedSchedulerTest, AFailingBodyEndsItsThreadQuietlyAndTheOthersGoOn) {
    std::atomic<int> reached{0};
    Failing failing(&reached);
    Looping looping;
    failing.Resume();
    looping.Resume();
    while (reached == 0 || looping.passes < 1000) std::this_thread::yield();
    // The failing thread has ended (or is ending); the other keeps running.
    int before = looping.passes;
    while (looping.passes == before) std::this_thread::yield();
    looping.stop = 1;
    scheduler.Stop();
    EXPECT_TRUE(failing.FatalException != nullptr);
    EXPECT_TRUE(looping.FatalException == nullptr);
}

}  // namespace

namespace {

// A worker that frees itself and whose body returns at once: the thread may
// be gone, object and all, before Resume has returned to its starter.
class Brief : public TThread {
public:
    explicit Brief(std::atomic<int>* seenOrder) : seenOrder_(seenOrder) { FreeOnTerminate = true; }

protected:
    void Execute() override { seenOrder_->store(ResumeOrder); }

private:
    std::atomic<int>* seenOrder_;
};

// Run under AddressSanitizer or ThreadSanitizer: a write into the thread
// object after its start shows there as a use after free or a race.
TEST_P(SchedulerTest, ASelfFreeingThreadThatEndsAtOnceIsNotTouchedAfterItStarts) {
    constexpr int kThreads = 64;
    std::vector<std::atomic<int>> seen(kThreads);
    for (int i = 0; i < kThreads; ++i) (new Brief(&seen[i]))->Resume();
    scheduler.Stop();
    // Each body already saw its place among the starts when it ran.
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i].load(), i + 1) << "thread " << i;
}

}  // namespace

namespace {

// Held starts: the threads asked for while held run nothing until they are
// released, then start in the order they were asked for; Stop starts any
// still held, so that every body runs once and nothing is left waiting.
TEST_P(SchedulerTest, HeldThreadStartsRunNothingUntilReleasedThenStartInOrder) {
    constexpr int kThreads = 3;
    std::atomic<int> ran{0};
    std::vector<std::atomic<int>> seen(kThreads);
    scheduler.HoldThreadStarts();
    for (int i = 0; i < kThreads; ++i) (new Brief(&seen[i]))->Resume();
    scheduler.StartThread([&] { ran.fetch_add(1); });
    // A started thread would count as running until its body had ended.
    scheduler.WaitUntilWorkersBlocked();
    EXPECT_EQ(ran.load(), 0);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i].load(), 0) << "thread " << i;

    scheduler.ReleaseThreadStarts();
    scheduler.StartThread([&] { ran.fetch_add(1); });  // released: starts at once again
    scheduler.WaitUntilWorkersBlocked();
    scheduler.Stop();
    EXPECT_EQ(ran.load(), 2);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i].load(), i + 1) << "thread " << i;
}

TEST_P(SchedulerTest, StopStartsTheThreadsStillHeldAndTheyEnd) {
    std::atomic<int> never{0}, ran{0};
    scheduler.HoldThreadStarts();
    scheduler.StartThread([&] {
        scheduler.WaitWhile(never, 0);  // returns at once: everything is stopping
        ran.fetch_add(1);
    });
    scheduler.StartThread([&] { ran.fetch_add(1); });
    scheduler.Stop();  // returns only once both have run and ended
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace
