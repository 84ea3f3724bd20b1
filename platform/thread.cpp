#include "thread.h"

#include "scheduler.h"
#include "thread_priority.h"

void TThread::Resume() {
    if (started_) return;
    started_ = true;
    ResumedFrom = CurrentThreadId();
    Scheduler().StartThread([this] { Run(); }, &ResumeOrder);
}

void TThread::Run() {
    ThreadID = CurrentThreadId();
    // Fibers share the UI thread, whose priority stays.
    if (!Scheduler().WorkersAreFibers()) SetThisThreadPriority(Priority);
    try {
        Execute();
    } catch (...) {
        // A body that fails ends its thread quietly; the others go on.
        FatalException = std::current_exception();
    }
    if (FreeOnTerminate) delete this;
}

void TThread::Synchronize(const std::function<void()>& method) { Scheduler().Synchronize(method); }
