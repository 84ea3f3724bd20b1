// A worker thread in the manner of the classic component library: created
// suspended, given a priority, optionally freeing itself when its body
// returns, and able to run a method on the UI thread.
#pragma once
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

    void Resume();

protected:
    virtual void Execute() = 0;
    // Runs `method` on the UI thread and waits until it has returned.
    void Synchronize(const std::function<void()>& method);

private:
    void Run();
    bool started_ = false;
};
