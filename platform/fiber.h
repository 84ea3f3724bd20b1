// A fiber: a stack of its own and an entry, run on the thread of the loop
// that resumes it until it suspends itself (or its entry returns). The
// scheduler runs the game's workers as fibers where the system has no
// threads to give (a browser page that is not cross-origin isolated); each
// system makes them its own way.
#pragma once
#include <functional>
#include <memory>

class TFiber {
public:
    virtual ~TFiber() = default;
    // From the loop: runs the fiber until it suspends or its entry returns.
    virtual void Resume() = 0;
    // From inside the fiber: back to the loop that resumed it.
    virtual void Suspend() = 0;
};

// Makes a fiber that will run `entry` at its first Resume; null when no
// stack can be had. Destroyed only while it is suspended or has returned.
using TFiberMaker = std::unique_ptr<TFiber> (*)(std::function<void()> entry);

// The system's fibers (linux/, and web/ in the browser build without
// threads).
std::unique_ptr<TFiber> MakeFiber(std::function<void()> entry);
