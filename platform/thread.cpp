#include "thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "scheduler.h"

namespace {

int CurrentThreadId() { return int(syscall(SYS_gettid)); }

// Below normal means a higher nice value than the program's own, for this
// thread alone. (Counted from the program's, not from the thread that
// started it: a thread inherits its starter's value, and a worker started by
// a worker would otherwise end up lower still.)
int NiceStepFor(TThreadPriority priority) {
    switch (priority) {
        case tpIdle: return 19;
        case tpLowest: return 2;
        case tpLower: return 1;
        default: return 0;  // raising a priority needs rights a game lacks
    }
}

}  // namespace

void TThread::Resume() {
    if (started_) return;
    started_ = true;
    ResumedFrom = CurrentThreadId();
    Scheduler().StartThread([this] { Run(); }, &ResumeOrder);
}

void TThread::Run() {
    ThreadID = CurrentThreadId();
    if (int step = NiceStepFor(Priority)) {
        int program = getpriority(PRIO_PROCESS, id_t(getpid()));
        setpriority(PRIO_PROCESS, id_t(ThreadID.load()), program + step);
    }
    try {
        Execute();
    } catch (...) {
        // A body that fails ends its thread quietly; the others go on.
        FatalException = std::current_exception();
    }
    if (FreeOnTerminate) delete this;
}

void TThread::Synchronize(const std::function<void()>& method) { Scheduler().Synchronize(method); }
