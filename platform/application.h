// The application object: it owns the backend, the scheduler and the main
// window, and runs the UI thread's message loop.
#pragma once
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "backend.h"
#include "form.h"
#include "gamepad.h"
#include "scheduler.h"

class TApplication : private TLoopHost {
public:
    ~TApplication();
    std::string Title;
    TIcon Icon;  // for windows without one of their own

    // Runs on `backend`: the desktop's (MakeDesktopBackend, which throws
    // TPlatformError when no window can be opened) or, in tests, the
    // headless one on virtual time from 0. Starts afresh each time.
    void Initialize(std::unique_ptr<TBackend> backend);

    // Creates the main window from its description: its constructor builds
    // it, `form` is set, then its FormCreate runs and the window opens.
    template <class F>
    void CreateForm(F*& form) {
        auto* created = new F();
        form = created;
        clearForm_ = [&form] { form = nullptr; };
        Adopt(created);
    }

    // Runs the message loop until the main window is closed, then shuts
    // down. A failure the game cannot go on from is thrown instead.
    void Run();
    // After such a failure: stops the workers, shows `text` as a sentence in
    // a box (a player who started the game from a menu never sees stderr):
    // in the window if it was open, else the system's own (ShowFatalError),
    // then closes everything.
    void EndAfterFailure(const std::string& text);
    static std::string AsSentence(const std::string& text);
    // Virtual time only: runs the game until the clock reads `ms` (how the
    // tests drive it on the headless backend).
    void RunUntilMs(TMillis ms);
    // The application's clock in microseconds (virtual time in tests).
    TMicros Now();

    // UI thread, inside a step: keeps the window showing what is painted
    // now until `ms` milliseconds after the first frame that showed any of
    // it (on virtual time, where nothing is shown: after the moment `since`,
    // of Now(), when the painting began).
    // Nothing else runs meanwhile: no timer step, no hand-off, and input
    // waits its turn, except a close request, which ends the hold at once.
    // On virtual time the clock moves on only once every worker is blocked,
    // and a test's own calls run at their moments (they look at the screen).
    void HoldScreen(TMicros since, TMillis ms);

    // Closes the main window: stops and joins the workers, then frees it.
    void Shutdown();
    // Whether the loop has ended; the tests read it after a close.
    bool Terminated() const { return terminated_; }

    // A plain modal box; timers and hand-offs go on while it is open.
    void MessageBox(const std::string& text);
    // Shows a UI handler's failure in a box; the game goes on.
    void HandleException(std::exception_ptr error);

private:
    void Adopt(TForm* form);
    void RunLoop(const std::function<bool()>& done);
    bool RunLoopOnce(const std::function<bool()>& done);
    void Dispatch(TInputEvent& event);
    void DispatchPad(const TInputEvent& event);
    void RepeatPadIfDue();
    TKeyTarget PadTarget() const { return openBoxes_ > 0 ? TKeyTarget::Box : TKeyTarget::Main; }
    bool NextEvent(TInputEvent& event);  // what a hold kept back first, then the window's
    bool RunOneReady();
    TMicros RunDueWork() override;
    void PresentIfDue(bool now);
    void Reset();
    void ShowFailure(const std::string& text);

    std::unique_ptr<TBackend> backend_;
    std::unique_ptr<TScheduler> scheduler_;
    std::unique_ptr<TForm> form_;
    std::function<void()> clearForm_;
    bool terminated_ = false;
    bool windowOpen_ = false;
    std::exception_ptr failure_;  // ends the loop: the game cannot go on
    int openBoxes_ = 0;
    TMicros limit_ = kNever;  // virtual time: where RunUntilMs stops
    TMicros lastPresent_ = 0;
    bool playerWaits_ = false;  // input since the last frame: show it without waiting for a step
    TMicros stepStarted_ = 0;  // when the timer step or hand-off now running began
    TMicros firstFrameInStep_ = kNever;  // when a frame first showed what that step painted
    std::deque<TInputEvent> heldBack_;  // input that came while the screen was held
    TPads pads_;  // every gamepad's buttons held, and the side that repeats
};

extern TApplication Application;

void ShowMessage(const std::string& text);

// The name the platform's own lines on stderr begin with: the first word of
// the application's title in lower case ("kelvaro" for "Kelvaro by ..."),
// or "the game" while there is no title.
std::string ProgramName();
