// What the application needs of a window system: a clock, input events,
// a place to show the surface, and message boxes. The desktop backend uses
// SDL; the headless one runs in tests on virtual time.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scheduler.h"
#include "surface.h"

class TForm;

// A failure of the platform, in words a player understands.
struct TPlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TInputEvent {
    enum Kind { None, Char, Return, SpaceUp, Tab, MouseDown, MouseUp, Expose, CloseWindow, CloseBox, Call };
    Kind kind = None;
    char ch = 0;
    int x = 0, y = 0;
    std::function<void()> call = {};  // Call: something a test does on the UI thread
};

class TBackend {
public:
    virtual ~TBackend() = default;

    virtual TClock& Clock() = 0;
    // The clock to move on when time is virtual (tests); null on real
    // time, where the clock moves by itself.
    virtual TVirtualClock* VirtualClock() { return nullptr; }
    bool VirtualTime() { return VirtualClock() != nullptr; }

    virtual void OpenWindow(TForm& form) = 0;
    virtual void CloseWindow() = 0;
    virtual void Present(TSurface& surface, const std::vector<TRect>& changed) = 0;

    virtual bool PollEvent(TInputEvent& event) = 0;       // never blocks
    virtual void WaitForEvent(TMicros deadline) = 0;      // an event, a Wake, a rung alarm, or the deadline
    virtual void Wake() = 0;                              // from any thread
    // A new alarm that WaitForEvent watches, called from any thread; null
    // when the sleep cannot watch one (yet). A worker arming a timer sets
    // its alarm instead of waking the UI thread, which costs a thread
    // switch per step. The default offers none: the scheduler wakes.
    virtual std::unique_ptr<TAlarm> MakeAlarm() { return nullptr; }
    virtual TMicros NextEventTime() { return kNever; }    // scripted input, virtual time only

    virtual void OpenMessageBox(const std::string& caption, const std::string& text) = 0;
    virtual void CloseMessageBox() = 0;
};

// The desktop: SDL. Throws TPlatformError when there is no display.
std::unique_ptr<TBackend> MakeDesktopBackend();
