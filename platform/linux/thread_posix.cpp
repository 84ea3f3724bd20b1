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

int CurrentThreadId() { return int(syscall(SYS_gettid)); }

void SetThisThreadPriority(TThreadPriority priority) {
    int step = NiceStepFor(priority);
    if (step == 0) return;
    // Counted from the program's value, not the starting thread's: a thread
    // inherits its starter's, and a worker started by a worker would
    // otherwise end up lower still.
    int program = getpriority(PRIO_PROCESS, id_t(getpid()));
    setpriority(PRIO_PROCESS, id_t(CurrentThreadId()), program + step);
}
