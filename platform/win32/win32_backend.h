// The desktop backend on Windows: a Win32 window of the form's class showing
// the surface through GDI, typed characters and keys by their place, the
// mouse, exact waits on a waitable timer, and Windows' own message box.
// One concern per file, as in SDL's video drivers:
//   win32_backend.cpp  the loop: events taken, the sleep, wakes, boxes, and
//                      the game going on inside Windows' own loops
//   win32_window.cpp   the window: its class, place, density and icons, and
//                      the scene shown in it: the room (win32_room.h) and
//                      the core's view of the scene in it (scene_view.h)
//   win32_events.cpp   the window procedure: keys (win32_keys.h), the
//                      mouse, paints, closes
//   win32_timer.h, win32_dpi.h, win32_boxes.h: the alarms' timer, densities,
//   help boxes
//
// Features:
//  [x] Window: one, of the form's class (TForm1), sized by whole numbers for its monitor's density (window_place.h); the scene shown in its client area at any size (maximised, fullscreen) by the core's view (scene_view.h), repainted from the last picture shown when Windows asks; its icons
//  [x] Fullscreen: F11 and Alt+Return, as a borderless window over the monitor
//  [x] Keys: 4, 5 and 6 by their place (top row or keypad), the arrows, Return, Tab, Space, Backspace, Escape, by scan code (win32_keys.h); typed characters
//  [x] Mouse: the left button, mapped to the scene's pixels by the view
//  [x] Gamepads: XInput (win32_pads.h)
//  [x] Help boxes: Windows' own message box, on a thread of its own, so that the game goes on behind it
//  [x] Exact waits and alarms (clock.h, TAlarm): one waitable timer that the UI thread's sleep watches (win32_alarms.h); a worker arming a timer does not wake the UI thread
//  [x] The game going on inside Windows' own loops (a drag, a resize, the system menu), through the application's TLoopHost
//  [ ] End signals: Windows sends a windowed program none
#pragma once
#include "win32.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "form.h"
#include "scene_view.h"
#include "win32_boxes.h"
#include "win32_keys.h"
#include "win32_pads.h"
#include "win32_room.h"
#include "win32_timer.h"

class Win32Backend : public TBackend {
public:
    Win32Backend();
    ~Win32Backend() override;

    TClock& Clock() override { return clock_; }
    void OpenWindow(TForm& form) override;
    void CloseWindow() override;
    void Present(TSurface& surface, const std::vector<TRect>& changed) override;
    bool PollEvent(TInputEvent& event) override;
    void WaitForEvent(TMicros deadline) override;
    // Any thread: each alarm is one due time on the shared timer.
    std::unique_ptr<TAlarm> MakeAlarm() override { return std::make_unique<Win32Alarm>(alarms_); }
    void Wake() override;
    void OpenMessageBox(const std::string& caption, const std::string& text) override;
    void CloseMessageBox() override;
    void ToggleFullscreen() override;

private:
    // win32_window.cpp
    void FitRoom();
    void CoverMonitor(HMONITOR monitor);
    void MoveToDensity(UINT dpi, const RECT& suggested);
    void PlaceWithClient(int x, int y, SIZE outer);
    void SetIcons(UINT dpi);
    HICON LoadSizedIcon(int size);
    void DestroyIcons();
    void Paint();
    void RegisterWindowClass(const std::wstring& name);
    // win32_events.cpp
    void Handle(MSG& msg);
    bool Key(const MSG& msg);
    void PushMouse(TInputEvent::Kind kind, LPARAM lParam);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // win32_backend.cpp
    void KeepGameGoing();

    TRealClock clock_;
    HINSTANCE instance_ = nullptr;
    std::wstring windowClass_;  // registered: the form's class name
    HICON bigIcon_ = nullptr, smallIcon_ = nullptr;  // the window's, at its density
    DWORD uiThread_ = 0;
    TForm* form_ = nullptr;
    HWND window_ = nullptr;
    HANDLE wake_ = nullptr;   // workers set it to end the UI thread's sleep
    std::shared_ptr<AlarmTimer> alarms_;  // workers read it: set before any starts
    int sleepAlarm_ = 0;  // the sleep's own deadline, among the alarms
    bool fineTicks_ = false;  // timeBeginPeriod(1) is ours to end
    TGdiRoom room_;  // the client area's pixels, as last shown
    TSceneView view_;  // the scene in the room: the fit, what to paint, where a click lands
    int scale_ = 1;  // the window's own size: window pixels per scene pixel, each way
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_{};  // fullscreen: what leaving it gives back
    LONG_PTR windowedStyle_ = 0;
    TWin32Keys keys_;
    TXInputPads pads_;
    std::atomic<bool> inWindowsLoop_{false};  // a drag, a resize or the system menu; workers read it
    TEventQueue pending_;
    TWin32Boxes boxes_;
};

constexpr UINT kWorkArrived = WM_APP + 2;  // a worker's wake while Windows runs its own loop
constexpr UINT_PTR kModalLoopTimer = 1;
constexpr WORD kExeIcon = 1;  // the exe's icon group (windows/kelvaro.rc)
