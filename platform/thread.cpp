#include "thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "scheduler.h"

namespace {

// Below normal means a higher nice value, for this thread alone.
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
    Scheduler().StartThread([this] { Run(); });
}

void TThread::Run() {
    if (int step = NiceStepFor(Priority)) {
        pid_t tid = pid_t(syscall(SYS_gettid));
        setpriority(PRIO_PROCESS, id_t(tid), getpriority(PRIO_PROCESS, id_t(tid)) + step);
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
