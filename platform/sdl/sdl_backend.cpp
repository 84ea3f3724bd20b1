// The desktop backend on SDL2: the loop's events, sleep and wake; it owns
// the game window (sdl_window.h: creation and presenting) and the help
// boxes (sdl_boxes.h).
//
// Features:
//  [x] Window: one, the scene at any size by the core's view (scene_view.h: crisp blocks, smooth where they would leave much room unused), black around it; its icon; expose and resize
//  [x] Fullscreen: F11 and Alt+Return, through the window manager
//  [x] Keys: 4, 5 and 6 by their place (top row or keypad), the arrows, Return, Tab, Space, Backspace, Escape (sdl_keyboard.h); typed characters
//  [x] Mouse: the left button, mapped to the scene's pixels by the view
//  [x] Gamepads: SDL's game controllers (linux/pads_sdl.h)
//  [x] Help boxes: small windows of our own, nested, closed by OK, Return, Space, Escape or their close button
//  [x] End signals: SIGTERM, SIGINT and SIGHUP close the game window
//  [x] Exact waits on X11 (x11/x11.h): the UI thread sleeps on the X connection itself; a worker's Wake is one write
//  [x] Alarms on X11 (clock.h, TAlarm): the timers' timerfds in that sleep
//  [x] Frames on X11 without a round trip: the scene's pixels sent through Xlib, never waiting for the server
//  [x] Windows destroyed from outside, on X11: the game window's is a close, a box's closes the box
//  [x] The keyboard going to another window, and a held key's repeats, on X11 as the X server tells them
//  [ ] Alarms without X11 (KELVARO_X11=OFF): the scheduler wakes the UI thread, and SDL's wait counts whole milliseconds (the last stretch is slept exactly)
//  [ ] Mouse: the right and middle buttons, the wheel
//  [ ] Keys beyond those of sdl_keyboard.h
//  [ ] Off X11: a box destroyed from outside; a Space held as the keyboard goes away still clicks (SDL lets go of it in the game's window before it says the keyboard went)
//  [ ] Native Wayland: the Wayland backend shows the game there (linux_desktop/desktop.h chooses)
#include "sdl_backend.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "form.h"
#include "linux/pads_sdl.h"
#include "linux/process_posix.h"
#include "own_process.h"
#include "sdl_boxes.h"
#include "sdl_keyboard.h"
#include "sdl_video.h"
#include "sdl_window.h"
#include "x11/x11.h"

namespace {

class SdlBackend : public TBackend {
public:
    explicit SdlBackend(const std::string& driver) {
        CatchEndSignals();
        driver_ = OpenDisplay(driver);
        if (TTF_Init() != 0) {
            std::string reason = SdlReason();
            SDL_Quit();
            throw TPlatformError("cannot draw text: " + reason);
        }
        // X11's own events: a window destroyed from outside shows only there.
        if (driver_ == TVideoDriver::X11) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        boxes_ = std::make_unique<TSdlBoxes>(driver_);
        wakeEvent_ = SDL_RegisterEvents(1);
        xSleep_ = MakeX11Sleep();
        pads_ = std::make_unique<TSdlPads>([this] { Wake(); });
    }

    ~SdlBackend() override {
        CloseWindow();
        pads_.reset();
        boxes_.reset();
        if (xDisplay_) X11Sync(xDisplay_);
        TTF_Quit();
        SDL_Quit();
    }

    TClock& Clock() override { return clock_; }

    // ---- The game window ----------------------------------------------------

    void OpenWindow(TForm& form) override {
        form_ = &form;
        window_ = std::make_unique<TSdlWindow>(form, driver_);
        xDisplay_ = X11HandlesOf(window_->Sdl()).display;
        SDL_StartTextInput();
        // On X11 the loop sleeps on the display's connection itself (x11.h).
        if (!xSleep_ || !xSleep_->Attach(window_->Sdl())) WatchEndSignals();
        Refit();
    }

    void CloseWindow() override {
        signalWatch_.reset();
        window_.reset();
        form_ = nullptr;
        if (xSleep_) xSleep_->Detach();
    }

    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        if (!window_ || windowGone_ || changed.empty()) return;
        window_->Present(surface, changed);
        ShownThroughSdl();
    }

    // ---- Events ---------------------------------------------------------------

    bool PollEvent(TInputEvent& event) override {
        endSignal_.QueueOnce(pending_);
        if (pending_.Empty()) pads_->Poll(pending_);
        if (window_ && !windowGone_) window_->RetryFullscreenIfDue(clock_.Now());
        SDL_Event e;
        // Asking the display costs a system call; skip it when nothing can
        // have come since the last time it had nothing.
        if (pending_.Empty() && (!SleepsOnX() || mayHaveEvents_ || EventsTaken())) {
            while (pending_.Empty() && SDL_PollEvent(&e)) Translate(e);
            if (pending_.Empty()) mayHaveEvents_ = false;
        }
        return pending_.Pop(event);
    }

    void WaitForEvent(TMicros deadline) override {
        if (window_) deadline = std::min(deadline, window_->FullscreenRetryAt());
        TMicros left = deadline == kNever ? kNever : deadline - clock_.Now();
        if (left <= 0 || EndSignalArrived()) return;
        if (!SleepsOnX()) return WaitWithSdl(left);
        // Events the display has already sent may sit in Xlib's queue, where
        // the connection no longer shows them: take them first.
        if (mayHaveEvents_) {
            SDL_PumpEvents();
            mayHaveEvents_ = false;
        }
        if (EventsTaken()) return;
        if (xSleep_->Sleep(left)) mayHaveEvents_ = true;
    }

    std::unique_ptr<TAlarm> MakeAlarm() override {
        // Only the sleep on the X connection watches alarms; SDL's own wait cannot.
        return xSleep_ ? xSleep_->MakeAlarm() : nullptr;
    }

    void Wake() override {
        if (SleepsOnX()) return xSleep_->Wake();
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    // ---- Help boxes -----------------------------------------------------------

    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        boxes_->Open(caption, text, form_ ? form_->Font : TFont{}, window_ ? window_->Sdl() : nullptr, Scale());
        mayHaveEvents_ = true;
    }

    void CloseMessageBox() override {
        if (boxes_->Empty()) return;
        SDL_Window* next = boxes_->CloseNewest();
        // The keyboard goes back to the game (or the box beneath), also when
        // no window manager hands it on.
        if (!next && window_) next = window_->Sdl();
        if (next && !windowGone_) RaiseWithKeyboard(next, driver_);
        mayHaveEvents_ = true;
    }

    void ToggleFullscreen() override {
        if (!window_ || windowGone_) return;
        window_->ToggleFullscreen(clock_.Now());
        mayHaveEvents_ = true;  // the window manager answers with a new size
    }

private:
    int Scale() const { return window_ ? window_->Scale() : 1; }

    // After the game window has shown something through SDL, which waits for
    // the server's answer and may take events off the connection meanwhile.
    void ShownThroughSdl() {
        if (window_->ShowTakesEvents()) mayHaveEvents_ = true;
    }

    // Events already taken off the connection, by SDL or by Xlib during any
    // call: the connection's descriptor no longer shows them.
    bool EventsTaken() {
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || (SleepsOnX() && xSleep_->EventsQueued());
    }

    // Any thread: the UI thread's sleep is on the X connection.
    bool SleepsOnX() const { return xSleep_ && xSleep_->Attached(); }

    // Other displays: SDL waits in whole milliseconds, so the last stretch
    // is slept exactly and a 10 ms timer fires after 10 ms, not 11.
    void WaitWithSdl(TMicros left) {
        if (left > 2000) {
            int ms = left == kNever ? -1 : int(std::min<TMicros>(left / 1000 - 1, 1 << 30));
            SDL_Event e;
            if (ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms)) Translate(e);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(left));
    }

    // Other displays: the loop sleeps in SDL, which cannot watch the end
    // signals' descriptor; a small thread watches it and wakes SDL.
    void WatchEndSignals() {
        if (signalWatch_) return;
        Uint32 wakeEvent = wakeEvent_;
        signalWatch_ = ::WatchEndSignals([wakeEvent] {
            SDL_Event e{};
            e.type = wakeEvent;
            SDL_PushEvent(&e);
        });
    }

    bool IsMain(Uint32 windowId) const { return window_ && window_->Is(windowId); }

    // After a resize (maximised, fullscreen): the window's pixels are new;
    // the scene is fitted to them anew, black around it.
    void Refit() {
        if (!window_ || !window_->Refit()) return;
        ShownThroughSdl();
        pending_.Push(TInputEvent::Expose);
    }

    // A key that went to the game's window while a box is open is the
    // box's, and the box takes the keyboard back.
    TKeyTarget TargetOf(Uint32 windowId) {
        TKeyTarget focused = boxes_->Owns(windowId) ? TKeyTarget::Box
                             : IsMain(windowId)     ? TKeyTarget::Main
                                                    : TKeyTarget::Other;
        TKeyTarget target = KeyTarget(focused, !boxes_->Empty());
        if (target != focused) RaiseWithKeyboard(boxes_->NewestWindow(), driver_);
        return target;
    }

    void TranslateMouse(const SDL_MouseButtonEvent& m) {
        if (m.button != SDL_BUTTON_LEFT) return;
        if (boxes_->TranslateMouse(m, pending_) || !IsMain(m.windowID)) return;
        TScenePoint at = window_->ToScene(m.x, m.y);
        pending_.Push(m.type == SDL_MOUSEBUTTONDOWN ? TInputEvent::MouseDown : TInputEvent::MouseUp, 0, at.X, at.Y);
    }

    void TranslateWindow(const SDL_WindowEvent& w) {
        if (boxes_->TranslateWindow(w, pending_) || !IsMain(w.windowID)) return;
        switch (w.event) {
            case SDL_WINDOWEVENT_CLOSE: pending_.Push(TInputEvent::CloseWindow); break;
            case SDL_WINDOWEVENT_EXPOSED:
                // Show the whole window again (the part beyond the scene
                // too); the scene is then repainted over it.
                window_->ShowAll();
                ShownThroughSdl();
                pending_.Push(TInputEvent::Expose);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: Refit(); break;
            default: break;
        }
    }

    // A window of ours destroyed from outside: a help box counts as closed,
    // the game window as closed by the player. The keyboard as the X server
    // tells it: SDL's SYSWM event comes right before the events SDL makes
    // of the same X event, so the policy hears first that the keyboard went
    // (before SDL's key-ups there) and which of SDL's fresh presses repeat.
    void TranslateSystemEvent(const SDL_SysWMmsg& message) {
        keyboard_.SystemRepeats(keysDown_.Repeats(message));
        if (window_ && X11KeyboardLeft(message, window_->XWindow())) keyboard_.KeyboardLost();
        bool fullscreen = false;
        if (window_ && !windowGone_ && X11StateChanged(message, window_->XWindow(), fullscreen))
            window_->FullscreenShown(fullscreen, clock_.Now());
        unsigned long gone = X11DestroyedWindow(message);
        if (!gone) return;
        if (window_ && gone == window_->XWindow()) {
            windowGone_ = true;
            pending_.Push(TInputEvent::CloseWindow);
        } else if (gone == boxes_->NewestXWindow()) {
            pending_.Push(TInputEvent::CloseBox);
        }
    }

    void Translate(const SDL_Event& e) {
        switch (e.type) {
            case SDL_SYSWMEVENT: TranslateSystemEvent(*e.syswm.msg); break;
            case SDL_QUIT: pending_.Push(TInputEvent::CloseWindow); break;
            case SDL_WINDOWEVENT: TranslateWindow(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: keyboard_.Translate(e, TargetOf(e.key.windowID), pending_); break;
            case SDL_TEXTINPUT: keyboard_.Translate(e, TargetOf(e.text.windowID), pending_); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: TranslateMouse(e.button); break;
            default: break;  // the wake event only ends the wait
        }
    }

    TRealClock clock_;
    TVideoDriver driver_ = TVideoDriver::Other;  // which of SDL's drivers shows the windows
    TForm* form_ = nullptr;
    std::unique_ptr<TSdlWindow> window_;  // the game window, while open
    std::unique_ptr<TSdlBoxes> boxes_;
    // Wake and MakeAlarm read these two on worker threads: both are set
    // once, in the constructor, before any worker starts.
    Uint32 wakeEvent_ = 0;  // ends SDL's own wait
    std::unique_ptr<TX11Sleep> xSleep_;  // null without X11 in the build
    void* xDisplay_ = nullptr;    // the X display, kept to the end
    bool windowGone_ = false;     // destroyed from outside: nothing more to show there
    bool mayHaveEvents_ = true;  // the display may have sent something not yet taken
    TKeyboard keyboard_;
    TX11KeysDown keysDown_;  // as the X server says, to tell its repeats
    TEndSignalClose endSignal_;
    std::unique_ptr<TEndSignalWatch> signalWatch_;  // other displays only: wakes SDL on an end signal
    std::unique_ptr<TSdlPads> pads_;  // its watch wakes the loop: made once the wake can work
    TEventQueue pending_;
};

}  // namespace

std::unique_ptr<TBackend> MakeSdlBackend(const std::string& driver) { return std::make_unique<SdlBackend>(driver); }
