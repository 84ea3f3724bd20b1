// A worker thread in the manner of the classic component library: created
// suspended, given a priority, optionally freeing itself when its body
// returns, and able to run a method on the UI thread.
#pragma once
#include <atomic>
#include <exception>
#include <functional>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest };

class TThread {
public:
    TThread() = default;  // created suspended: nothing runs until Resume
    virtual ~TThread() = default;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    TThreadPriority Priority = tpNormal;
    bool FreeOnTerminate = false;
    std::exception_ptr FatalException;  // what ended the body, if anything

    // Who started whom, and when: the system's id of the thread that runs
    // the body (0 until it runs), that of the thread that resumed it, and
    // its place among the threads started in this run (1 for the first).
    std::atomic<int> ThreadID{0};
    int ResumedFrom = 0;
    int ResumeOrder = 0;

    void Resume();

protected:
    virtual void Execute() = 0;
    // Runs `method` on the UI thread and waits until it has returned.
    void Synchronize(const std::function<void()>& method);

private:
    void Run();
    bool started_ = false;
};
