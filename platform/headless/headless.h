// A backend without a display, for tests: virtual time, scripted input at
// chosen moments, message boxes recorded instead of shown. The smallest
// backend, and the one to start a new backend from.
//
// Implemented features:
//  - virtual time (VirtualClock): the loop moves the clock to the next
//    timer or scripted event once every worker is blocked
//  - scripted input: typed keys (as the desktops deliver them), clicks,
//    gamepads' states, box closes, window closes, calls on the UI thread
//  - message boxes recorded with their moments; one no test closes is
//    closed at once
// Not implemented (not needed on virtual time):
//  - a window, presenting, waiting and waking, alarms
#pragma once
#include <map>
#include <utility>

#include "application.h"
#include "backend.h"

class THeadlessBackend : public TBackend {
public:
    struct Box {
        std::string Caption, Text;
        TMicros OpenedAt = 0, ClosedAt = kNever;
    };

    // Input at a moment of virtual time, in milliseconds from the start.
    void TypeKey(TMillis atMs, char key);
    void ClickButtonAt(TMillis atMs, int x, int y);
    void CloseMessageBoxAt(TMillis atMs);  // presses OK on the box open then
    void CloseWindowAt(TMillis atMs);
    void CallAt(TMillis atMs, std::function<void()> call);  // runs on the UI thread
    void PadAt(TMillis atMs, int pad, const TPadState& state);  // a gamepad's new state

    std::vector<Box> Boxes;  // every box shown, in order
    void ForgetClosedBoxes();  // a long test's record stays small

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
    void Add(TMillis atMs, TInputEvent event);

    TVirtualClock clock_;
    std::multimap<TMicros, TInputEvent> script_;  // same moment: in the order given
    std::size_t open_ = 0;  // boxes close in the reverse order of opening: the open ones end Boxes
};

// Starts `app` afresh on a new headless backend, virtual time from 0, and
// returns that backend for the test to script.
THeadlessBackend& InitializeHeadless(TApplication& app);
