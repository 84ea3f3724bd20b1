// The four workers: started in their order by the window and the spawner,
// each below normal priority.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <set>

#include "game_fixture.h"

using namespace sail;

namespace {

int NiceOf(int threadId) { return getpriority(PRIO_PROCESS, id_t(threadId)); }

TEST_F(GameTest, WorkersStartInTheirOrderBelowNormalPriority) {
    RunUntil(1);  // every worker has started and is waiting
    ASSERT_TRUE(BombMover && Spawner && Animator && HitWatcher);
    const int ui = int(syscall(SYS_gettid));

    // The window starts the bomb mover, the spawner and the hit watcher in
    // that order; the spawner starts the animator first thing, on its own
    // thread, while the window goes on to the hit watcher.
    EXPECT_EQ(BombMover->ResumeOrder, 1);
    EXPECT_EQ(Spawner->ResumeOrder, 2);
    EXPECT_EQ((std::set{Animator->ResumeOrder, HitWatcher->ResumeOrder}), (std::set{3, 4}));
    EXPECT_EQ(BombMover->ResumedFrom, ui);
    EXPECT_EQ(Spawner->ResumedFrom, ui);
    EXPECT_EQ(HitWatcher->ResumedFrom, ui);
    EXPECT_EQ(Animator->ResumedFrom, Spawner->ThreadID.load());

    // Each runs one step below the window's thread, and frees itself.
    const struct {
        const char* name;
        TThread* worker;
    } workers[] = {{"Bomberthread", BombMover}, {"Submarinebrain", Spawner}, {"Subanim", Animator},
                   {"Bulletwatch", HitWatcher}};
    for (const auto& w : workers) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.worker->Priority, tpLower);
        EXPECT_TRUE(w.worker->FreeOnTerminate);
        ASSERT_NE(w.worker->ThreadID.load(), 0);
        EXPECT_NE(w.worker->ThreadID.load(), ui);
        EXPECT_EQ(NiceOf(w.worker->ThreadID), NiceOf(ui) + 1);
    }
}

// Closing ends the workers, which free themselves: nothing may still name them.
TEST_F(GameTest, OnceTheWindowIsClosedNoVariableNamesAFreedWorker) {
    RunUntil(1);
    ASSERT_TRUE(BombMover && Spawner && Animator && HitWatcher);
    Application.Shutdown();
    EXPECT_EQ(BombMover, nullptr);
    EXPECT_EQ(Spawner, nullptr);
    EXPECT_EQ(Animator, nullptr);
    EXPECT_EQ(HitWatcher, nullptr);
}

}  // namespace
