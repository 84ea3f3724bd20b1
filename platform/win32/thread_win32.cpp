// Thread priority on Windows: the system's own levels below normal.
#include "win32.h"

#include "thread_priority.h"

int CurrentThreadId() { return int(GetCurrentThreadId()); }

void SetThisThreadPriority(TThreadPriority priority) {
    int level = THREAD_PRIORITY_NORMAL;
    switch (priority) {
        case tpIdle: level = THREAD_PRIORITY_IDLE; break;
        case tpLowest: level = THREAD_PRIORITY_LOWEST; break;
        case tpLower: level = THREAD_PRIORITY_BELOW_NORMAL; break;
        default: return;
    }
    SetThreadPriority(GetCurrentThread(), level);
}
