// What the application needs of a window system: a clock, input events,
// a place to show the surface, and message boxes. One backend per system,
// each in a folder of its own chosen by the build: sdl/ (SDL, with x11/
// below it), wayland/ (native Wayland clients, chosen at start where SDL
// would be), win32/ (Win32), web/ (the browser), headless/ (tests, on
// virtual time; the smallest, and the one to start a new backend from).
//
// Who calls what: everything is called on the UI thread (the one that
// created the application), except where a method says "any thread".
// TApplication calls OpenWindow once the main window is built, then in
// each round of its loop PollEvent until it has nothing, a few timer steps,
// Present when a frame is due, and WaitForEvent until the next deadline.
// A message box (MessageBox, a failure, a held screen) runs the same loop
// nested inside a step, so each of these can come from inside a timer step
// or a hand-off too. CloseWindow comes at shutdown, after every worker has
// stopped and before the form goes: until it returns, the form given to
// OpenWindow is there.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "fiber.h"
#include "pad_state.h"
#include "platform_error.h"
#include "surface.h"

class TForm;

struct TInputEvent {
    // Pad: a gamepad's new state, which the application reads by the rules
    // of gamepad.h; the other kinds are what those rules make of it.
    // PressButton: a press of the window's first visible button, as a key.
    // ToggleFullscreen: the game's window into fullscreen or back.
    enum Kind {
        None, Char, Return, SpaceUp, Tab, MouseDown, MouseUp, Expose, CloseWindow, CloseBox, Call, Pad, PressButton,
        ToggleFullscreen
    };
    Kind kind = None;
    char ch = 0;
    int x = 0, y = 0;
    std::function<void()> call = {};  // Call: something a test does on the UI thread
    int pad = 0;                      // Pad: which one, as its backend tells them apart
    TPadState padState = {};          // Pad: all released when it has gone
};

// The events a backend has taken from its system and not yet handed out
// through PollEvent, oldest first.
class TEventQueue {
public:
    void Push(TInputEvent::Kind kind, char ch = 0, int x = 0, int y = 0) { events_.push_back({kind, ch, x, y}); }
    void Push(TInputEvent event) { events_.push_back(std::move(event)); }
    void PushPad(int pad, const TPadState& state) {
        TInputEvent event{TInputEvent::Pad};
        event.pad = pad;
        event.padState = state;
        events_.push_back(std::move(event));
    }
    // Takes the oldest into `event`; false when there is none.
    bool Pop(TInputEvent& event) {
        if (events_.empty()) return false;
        event = std::move(events_.front());
        events_.pop_front();
        return true;
    }
    bool Empty() const { return events_.empty(); }
    auto begin() const { return events_.begin(); }
    auto end() const { return events_.end(); }

private:
    std::deque<TInputEvent> events_;
};

// What a backend may ask of the application that runs it. The loop's
// policy (how many timer steps in a row, how often a frame is shown) lives
// in the application alone; a backend asks through this instead of copying
// it.
class TLoopHost {
public:
    // UI thread, from inside a loop of the system's own that keeps the
    // application's loop from running (Windows runs one while a window is
    // dragged or sized, or its system menu is open): runs the timer steps
    // and hand-offs that are due, a round's budget at most, and shows a
    // frame if one is due, as a round of the application's loop would, but
    // without taking events or sleeping. A step's failure is shown once the
    // application's loop runs again. Returns when the next step is due, on
    // Clock() (kNever: none is armed).
    virtual TMicros RunDueWork() = 0;

protected:
    ~TLoopHost() = default;
};

class TBackend {
public:
    // UI thread, at shutdown, after CloseWindow.
    virtual ~TBackend() = default;

    // UI thread; the clock itself is read on any thread (workers arming timers).
    virtual TClock& Clock() = 0;
    // UI thread: the clock to move on when time is virtual (tests); null on
    // real time, where the clock moves by itself. On virtual time the loop
    // moves it to the next timer or scripted event once every worker is
    // blocked, and never calls WaitForEvent.
    virtual TVirtualClock* VirtualClock() { return nullptr; }
    bool VirtualTime() { return VirtualClock() != nullptr; }

    // Whether the threads the form starts as it is created wait until its
    // first frame has been handed over: where starting a thread is dear
    // (a browser loads the game's whole code into each), the first frame
    // comes sooner without them.
    virtual bool ThreadsWaitForFirstFrame() const { return false; }
    // How the game's workers run: threads of their own (null), or fibers it
    // makes, run by the UI thread in turn where the system has no threads.
    virtual TFiberMaker Fibers() const { return nullptr; }
    // UI thread, once, after the form is built and painted. Throws
    // TPlatformError when the window cannot be shown.
    virtual void OpenWindow(TForm& form) = 0;
    // UI thread, at shutdown once the workers have stopped, while the form
    // is still there; also from the destructor. Safe to call twice.
    virtual void CloseWindow() = 0;
    // UI thread, at most once a frame: shows the changed parts of the surface.
    virtual void Present(TSurface& surface, const std::vector<TRect>& changed) = 0;

    // UI thread, each loop round until it returns false; never blocks.
    virtual bool PollEvent(TInputEvent& event) = 0;
    // UI thread, real time only, when nothing is ready: returns on an event,
    // a Wake, a rung alarm, an end signal, or at `deadline` (of Clock()).
    virtual void WaitForEvent(TMicros deadline) = 0;
    // Any thread: ends the UI thread's WaitForEvent now, or the next one.
    virtual void Wake() = 0;
    // Any thread: a new alarm that WaitForEvent watches (clock.h, TAlarm:
    // why); null when the sleep cannot watch one (yet). The default offers
    // none: the scheduler wakes the UI thread instead.
    virtual std::unique_ptr<TAlarm> MakeAlarm() { return nullptr; }
    // UI thread, virtual time only: when the next scripted input is due.
    virtual TMicros NextEventTime() { return kNever; }

    // UI thread, from TApplication::MessageBox and after a failure; boxes
    // nest, and CloseMessageBox closes the newest. A box's OK or close
    // comes back through PollEvent as CloseBox.
    virtual void OpenMessageBox(const std::string& caption, const std::string& text) = 0;
    virtual void CloseMessageBox() = 0;

    // UI thread: the game's window into fullscreen, or back to its own size
    // and place. The window's new size comes back as an Expose. Where the
    // system has no such thing (tests, the browser's own F11), nothing.
    virtual void ToggleFullscreen() {}

    // UI thread: the application sets itself as the host when it takes the
    // backend, before any other call.
    void SetHost(TLoopHost* host) { host_ = host; }

protected:
    TLoopHost* Host() const { return host_; }

private:
    TLoopHost* host_ = nullptr;
};

// The desktop of this build (SDL; on native Wayland the Wayland backend;
// Win32 on Windows). UI thread, once.
// Throws TPlatformError when there is no display.
std::unique_ptr<TBackend> MakeDesktopBackend();
