// Thread priority on Linux: a higher nice value for this thread alone.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "thread_priority.h"

namespace {

int NiceStepFor(TThreadPriority priority) {
    switch (priority) {
        case tpIdle: return 19;
        case tpLowest: return 2;
        case tpLower: return 1;
        default: return 0;
    }
}

}  // namespace

void SetThisThreadPriority(TThreadPriority priority) {
    int step = NiceStepFor(priority);
    if (step == 0) return;
    pid_t tid = pid_t(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, id_t(tid), getpriority(PRIO_PROCESS, id_t(tid)) + step);
}
