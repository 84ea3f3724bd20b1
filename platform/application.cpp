#include "application.h"

#include <algorithm>

#include "own_process.h"
#include "random.h"
#include "text.h"
#include "trace.h"

TApplication Application;

namespace {
// The loop's policy, for every backend (TLoopHost::RunDueWork runs the
// same round without the window's events and the sleep).
constexpr TMicros kFrame = 16000;  // show the surface at most once a frame
// A round runs this many due steps at most, then goes back to the window's
// events: a game whose steps are always due still hears the player.
constexpr int kStepsPerRound = 8;
// While steps come, the frame that is due waits for the next step to show
// it, up to half a frame late: waking the UI thread between two steps only
// to show a frame costs a thread switch each time. Not so for what the
// player did: that is shown as soon as a frame is due.
constexpr TMicros kFrameSlack = kFrame / 2;
}

void ShowMessage(const std::string& text) { Application.MessageBox(text); }

std::string ProgramName() {
    const std::string& title = Application.Title;
    std::string name = title.substr(0, title.find(' '));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name.empty() ? "the game" : name;
}

TApplication::~TApplication() {
    // Still running here means the process is ending behind the game's
    // back (a library called exit(), say, when the display went away). The
    // workers cannot be stopped in an orderly way now; waiting for them
    // would hang. Leave everything to the end of the process.
    if (scheduler_) {
        (void)scheduler_.release();
        (void)form_.release();
        (void)backend_.release();
    }
}

void TApplication::Reset() {
    Shutdown();
    terminated_ = false;
    failure_ = nullptr;
    openBoxes_ = 0;
    limit_ = kNever;
    lastPresent_ = 0;
    firstFrameInStep_ = kNever;
    heldBack_.clear();
    pads_ = TPads{};
    playerWaits_ = false;
    RandSeed = 0;  // a new run draws the same numbers
}

void TApplication::Initialize(std::unique_ptr<TBackend> backend) {
    Reset();
    backend_ = std::move(backend);
    backend_->SetHost(this);
    scheduler_ = std::make_unique<TScheduler>(backend_->Clock(), backend_->Fibers());
    SetScheduler(scheduler_.get());
    scheduler_->SetWaker([backend = backend_.get()] { backend->Wake(); });
    scheduler_->SetAlarmMaker([backend = backend_.get()] { return backend->MakeAlarm(); });
}

void TApplication::Adopt(TForm* form) {
    form_.reset(form);
    if (!form->Icon.Pixels) form->Icon = Icon;
    const bool holdThreads = backend_->ThreadsWaitForFirstFrame();
    if (holdThreads) scheduler_->HoldThreadStarts();
    form->FormCreate();
    // A long step (the explosion) is shown while it paints; a short one
    // only when it is done, never half-painted.
    form->Canvas.OnPainted = [this] {
        if (backend_->Clock().Now() - stepStarted_ >= kFrame) PresentIfDue(false);
    };
    form->RepaintAll();
    backend_->OpenWindow(*form);
    windowOpen_ = true;
    PresentIfDue(true);
    if (holdThreads) scheduler_->ReleaseThreadStarts();
}

void TApplication::Shutdown() {
    if (!scheduler_) return;
    if (form_) form_->FormClose();
    scheduler_->Stop();  // every worker has returned after this
    // The window before its form: what the system sends while a window
    // goes (Windows' messages from DestroyWindow) may still read the form.
    if (backend_) backend_->CloseWindow();
    windowOpen_ = false;
    form_.reset();
    if (clearForm_) clearForm_();
    clearForm_ = nullptr;
    SetScheduler(nullptr);
    scheduler_.reset();
    CloseFonts();
    backend_.reset();
}

void TApplication::Run() {
    RunLoop([] { return false; });
    if (failure_) std::rethrow_exception(failure_);
    Shutdown();
}

void TApplication::EndAfterFailure(const std::string& text) {
    if (EndSignalArrived()) {  // the player asked the game to end; no box holds it up
        Shutdown();
        return;
    }
    const std::string sentence = AsSentence(text);
    bool shown = false;
    if (windowOpen_ && scheduler_) {
        // Workers first: nothing moves behind the box.
        if (form_) form_->FormClose();
        scheduler_->Stop();
        try {
            ShowFailure(sentence);
            shown = true;
        } catch (const std::exception&) {
            // No box in the window: the system's own below, if it has one.
        }
    }
    Shutdown();
    if (!shown) ShowFatalError(Title, sentence);
}

// "cannot open a window: ..." becomes "Cannot open a window: ...." for a box.
std::string TApplication::AsSentence(const std::string& text) {
    std::string sentence = text.empty() ? "An unknown error occurred" : text;
    if (sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = char(sentence[0] - 'a' + 'A');
    char last = sentence.back();
    if (last != '.' && last != '!' && last != '?') sentence += '.';
    return sentence;
}

// A box of its own loop: nothing else runs now but repainting.
void TApplication::ShowFailure(const std::string& text) {
    PresentIfDue(true);
    backend_->OpenMessageBox(Title, text);
    for (bool open = true; open;) {
        TInputEvent event;
        while (open && backend_->PollEvent(event)) {
            if (event.kind == TInputEvent::CloseBox || event.kind == TInputEvent::CloseWindow) open = false;
            if (event.kind == TInputEvent::Expose && form_) {
                form_->RepaintAll();
                PresentIfDue(true);
            }
        }
        if (open) backend_->WaitForEvent(kNever);
    }
    backend_->CloseMessageBox();
}

void TApplication::RunUntilMs(TMillis ms) {
    limit_ = ms * 1000;
    RunLoop([] { return false; });
    TVirtualClock* clock = backend_->VirtualClock();
    if (clock && !terminated_ && clock->Now() < limit_) clock->AdvanceTo(limit_);
    limit_ = kNever;
}

TMicros TApplication::Now() { return backend_->Clock().Now(); }

void TApplication::HoldScreen(TMicros since, TMillis ms) {
    TBackend& backend = *backend_;
    PresentIfDue(true);
    // Counted from the first frame that showed what was painted: on a busy
    // machine the painting alone may take most of the time, and the player
    // would see what it painted only for the rest.
    bool shown = firstFrameInStep_ != kNever && firstFrameInStep_ >= since;
    TMicros until = (shown ? firstFrameInStep_ : since) + ms * 1000;
    while (!terminated_ && backend.Clock().Now() < until) {
        if (backend.VirtualTime()) scheduler_->WaitUntilWorkersBlocked();
        TInputEvent event;
        while (!terminated_ && backend.PollEvent(event)) {
            if (event.kind == TInputEvent::CloseWindow || event.kind == TInputEvent::Call) Dispatch(event);
            else heldBack_.push_back(std::move(event));
        }
        if (terminated_) return;
        if (TVirtualClock* clock = backend.VirtualClock()) {
            TMicros next = std::min(until, backend.NextEventTime());
            if (next > clock->Now()) clock->AdvanceTo(next);
        } else {
            PresentIfDue(false);
            backend.WaitForEvent(until);
        }
    }
}

bool TApplication::NextEvent(TInputEvent& event) {
    if (heldBack_.empty()) return backend_->PollEvent(event);
    event = std::move(heldBack_.front());
    heldBack_.pop_front();
    return true;
}

void TApplication::RunLoop(const std::function<bool()>& done) {
    while (!terminated_ && !done())
        if (!RunLoopOnce(done)) return;
}

// One round of the loop; false when virtual time has reached its limit.
bool TApplication::RunLoopOnce(const std::function<bool()>& done) {
    TBackend& backend = *backend_;
    TInputEvent event;
    if (std::exception_ptr failure = scheduler_->StartFailure()) {
        // A worker is missing: the game cannot go on.
        failure_ = failure;
        terminated_ = true;
        return true;
    }
    if (TVirtualClock* clock = backend.VirtualClock()) {
        // One thing at a time, each once every worker has settled: the same
        // game gives the same pictures on every run.
        scheduler_->WaitUntilWorkersBlocked();
        if (NextEvent(event)) {
            Dispatch(event);
            return true;
        }
        if (pads_.NextRepeat() <= clock->Now()) {
            RepeatPadIfDue();
            return true;
        }
        if (RunOneReady()) return true;
        TMicros next = std::min({scheduler_->NextDue(), backend.NextEventTime(), pads_.NextRepeat()});
        bool nested = openBoxes_ > 0;
        if (next == kNever || (next > limit_ && !nested)) return false;
        clock->AdvanceTo(next);
        return true;
    }
    while (NextEvent(event)) {
        Dispatch(event);
        if (terminated_ || done()) return true;
    }
    RepeatPadIfDue();
    if (terminated_ || done()) return true;
    // A few steps, then back to the window's events.
    for (int i = 0; i < kStepsPerRound && RunOneReady(); ++i) {
    }
    PresentIfDue(false);
    // Input a held screen kept back is handled before any sleep.
    if (!heldBack_.empty()) return true;
    // One call both finds the deadline and tells the scheduler of the sleep,
    // so that whatever is armed after it wakes the sleep in time.
    TMicros frameDue = kNever;
    if (form_ && form_->Surface().HasChanges()) frameDue = lastPresent_ + kFrame + (playerWaits_ ? 0 : kFrameSlack);
    TMicros deadline = scheduler_->SleepingUntil(std::min(frameDue, pads_.NextRepeat()));
    if (deadline > backend.Clock().Now()) backend.WaitForEvent(deadline);
    scheduler_->Awake();
    return true;
}

TMicros TApplication::RunDueWork() {
    if (!scheduler_) return kNever;
    for (int i = 0; i < kStepsPerRound; ++i) {
        stepStarted_ = backend_->Clock().Now();
        try {
            if (!scheduler_->RunOneReady()) break;
        } catch (...) {
            // A box now would run a loop of its own inside the system's
            // loop: the failure waits for the application's loop instead.
            TInputEvent show{TInputEvent::Call};
            show.call = [error = std::current_exception()] { std::rethrow_exception(error); };
            heldBack_.push_back(std::move(show));
        }
    }
    PresentIfDue(false);
    return scheduler_->NextDue();
}

bool TApplication::RunOneReady() {
    stepStarted_ = backend_->Clock().Now();
    firstFrameInStep_ = kNever;
    try {
        return scheduler_->RunOneReady();
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}

void TApplication::Dispatch(TInputEvent& event) {
    try {
        if (event.kind == TInputEvent::CloseWindow) {
            terminated_ = true;
            return;
        }
        if (event.kind == TInputEvent::CloseBox) {
            if (openBoxes_ > 0) {
                backend_->CloseMessageBox();
                --openBoxes_;
            }
            return;
        }
        if (event.kind == TInputEvent::Call) {
            event.call();
            return;
        }
        if (event.kind == TInputEvent::Pad) return DispatchPad(event);
        if (event.kind == TInputEvent::ToggleFullscreen) return backend_->ToggleFullscreen();  // the game plays on as it was
        if (!form_) return;
        if (event.kind == TInputEvent::Expose) {
            form_->RepaintAll();
            PresentIfDue(true);
            return;
        }
        if (openBoxes_ > 0) return;  // a modal box is open: the window takes no input
        playerWaits_ = true;
        switch (event.kind) {
            case TInputEvent::Char:
                Trace("key");
                form_->KeyChar(event.ch);
                break;
            case TInputEvent::Return: form_->ReturnKey(); break;
            case TInputEvent::SpaceUp: form_->SpaceReleased(); break;
            case TInputEvent::Tab: form_->TabKey(); break;
            case TInputEvent::PressButton: form_->PressButton(); break;
            case TInputEvent::MouseDown: form_->MouseDown(event.x, event.y); break;
            case TInputEvent::MouseUp: form_->MouseUp(event.x, event.y); break;
            default: break;
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// What a pad's change means, handed out as the keyboard's input is.
void TApplication::DispatchPad(const TInputEvent& event) {
    TEventQueue meaning;
    pads_.Update(event.pad, event.padState, backend_->Clock().Now(), PadTarget(), meaning);
    for (TInputEvent e; !terminated_ && meaning.Pop(e);) Dispatch(e);
}

void TApplication::RepeatPadIfDue() {
    TEventQueue meaning;
    pads_.Repeat(backend_->Clock().Now(), PadTarget(), meaning);
    for (TInputEvent e; !terminated_ && meaning.Pop(e);) Dispatch(e);
}

void TApplication::PresentIfDue(bool now) {
    if (!form_ || backend_->VirtualTime()) return;
    TSurface& surface = form_->Surface();
    if (!surface.HasChanges()) return;
    TMicros t = backend_->Clock().Now();
    if (!now && t - lastPresent_ < kFrame) return;
    backend_->Present(surface, surface.TakeChanges());
    lastPresent_ = t;
    if (firstFrameInStep_ == kNever) firstFrameInStep_ = t;
    playerWaits_ = false;
    Trace("frame");
}

void TApplication::MessageBox(const std::string& text) {
    if (terminated_ || !backend_) return;
    PresentIfDue(true);
    backend_->OpenMessageBox(Title, text);  // may throw: then no box is open to count
    int depth = ++openBoxes_;
    RunLoop([&] { return openBoxes_ < depth; });
    if (openBoxes_ >= depth) {  // the window closed under the box
        backend_->CloseMessageBox();
        openBoxes_ = depth - 1;
    }
}

void TApplication::HandleException(std::exception_ptr error) {
    std::string text = "An unknown error occurred.";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    MessageBox(text);
}
