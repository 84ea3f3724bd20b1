// The process and its threads in a browser: the page owns the process (no
// descriptors to mend, no signals: closing the tab ends it), and Web Workers
// have no priorities to lower.
#include <pthread.h>

#include "own_process.h"
#include "thread_priority.h"

// The console has the words; the page has no box of the system's to add.
void ShowFatalError(const std::string&, const std::string&) {}

int CurrentThreadId() { return int(reinterpret_cast<std::uintptr_t>(pthread_self())); }
// Called as each of the game's threads starts. Web Workers have no
// priorities; but a thread that may be cancelled sleeps in slices of 100 ms
// here, to look for a cancel between them, and the game never cancels one:
// with cancelling off, an idle worker sleeps until it is woken.
void SetThisThreadPriority(TThreadPriority) { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr); }
