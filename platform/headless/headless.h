// A backend without a display, for tests: virtual time, scripted input at
// chosen moments, message boxes recorded instead of shown. The smallest
// backend, and the one to start a new backend from.
//
// Features:
//  [x] Virtual time (VirtualClock): the loop moves the clock to the next timer or scripted event once every worker is blocked
//  [x] Keys: scripted downs, repeats and ups, or typed characters as the desktops deliver them, through the input policy (input.h) when their moment comes, to a box if one is open then
//  [x] Mouse: scripted clicks of the left button
//  [x] Gamepads: scripted states
//  [x] Help boxes: recorded with their moments; closed by a scripted OK, key or pad; one that nothing scripted can close is closed at once
//  [x] Window closes and calls on the UI thread, scripted
//  [ ] Window and presenting: the tests read the surface itself
//  [ ] Waiting, waking and alarms: not needed on virtual time
#pragma once
#include <map>
#include <utility>

#include "application.h"
#include "backend.h"
#include "input.h"

class THeadlessBackend : public TBackend {
public:
    struct Box {
        std::string Caption, Text;
        TMicros OpenedAt = 0, ClosedAt = kNever;
    };

    // Input at a moment of virtual time, in milliseconds from the start.
    // A key as a desktop reports it; `text` is what the system types with
    // it, which the policy hands on if the key goes by its text.
    void KeyAt(TMillis atMs, const TKeyEvent& key, const std::string& text = {});
    // A character typed as a desktop delivers it: its key down with its
    // text, then up. 4, 5, 6 are the top row's; Return, Tab, Space,
    // Backspace and Escape are their keys; any other character types itself.
    void TypeKey(TMillis atMs, char typed);
    void ClickButtonAt(TMillis atMs, int x, int y);
    void CloseMessageBoxAt(TMillis atMs);  // presses OK on the box open then
    void CloseWindowAt(TMillis atMs);
    void CallAt(TMillis atMs, std::function<void()> call);  // runs on the UI thread
    void PadAt(TMillis atMs, int pad, const TPadState& state);  // a gamepad's new state

    std::vector<Box> Boxes;  // every box shown, in order
    void ForgetClosedBoxes();  // a long test's record stays small

    TFiberMaker WorkerFibers = nullptr;
    TFiberMaker Fibers() const override { return WorkerFibers; }

    TClock& Clock() override { return clock_; }
    TVirtualClock* VirtualClock() override { return &clock_; }
    void OpenWindow(TForm&) override {}
    void CloseWindow() override {}
    void Present(TSurface&, const std::vector<TRect>&) override {}
    bool PollEvent(TInputEvent& event) override;
    void WaitForEvent(TMicros) override {}
    void Wake() override {}
    TMicros NextEventTime() override;
    void OpenMessageBox(const std::string& caption, const std::string& text) override;
    void CloseMessageBox() override;

private:
    // What a test scripted for a moment: an event handed out as it is, or a
    // key the policy translates once its moment has come.
    struct Scripted {
        TInputEvent event;
        bool isKey = false;
        TKeyEvent key = {};
        std::string text = {};
    };
    void Add(TMillis atMs, TInputEvent event);
    void Translate(const Scripted& key);
    bool MayCloseBox(const Scripted& input) const;

    TVirtualClock clock_;
    std::multimap<TMicros, Scripted> script_;  // same moment: in the order given
    TInputPolicy policy_;
    TEventQueue translated_;  // what the last key meant, not yet handed out
    std::size_t open_ = 0;  // boxes close in the reverse order of opening: the open ones end Boxes
};

// Starts `app` afresh on a new headless backend, virtual time from 0, and
// returns that backend for the test to script.
// With `fibers`, the game's workers are fibers run by the UI thread.
THeadlessBackend& InitializeHeadless(TApplication& app, TFiberMaker fibers = nullptr);
