#include "win32_backend.h"

#include <mmsystem.h>

#include <algorithm>

#include "trace.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

Win32Backend::Win32Backend() {
    instance_ = GetModuleHandleW(nullptr);
    uiThread_ = GetCurrentThreadId();
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A high-resolution timer where Windows has one (10, 1803 and
    // later); elsewhere a plain one with the system's tick at 1 ms, so
    // a 10 ms step does not wait for the default 15.6 ms tick.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) {
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        fineTicks_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    if (!wake_ || !timer) throw TPlatformError("cannot start the game's clock: " + WindowsReason());
    alarms_ = std::make_shared<AlarmTimer>(timer);
    sleepAlarm_ = alarms_->Add();
}

Win32Backend::~Win32Backend() {
    while (!boxes_.Empty()) CloseMessageBox();
    CloseWindow();
    if (!windowClass_.empty()) UnregisterClassW(windowClass_.c_str(), instance_);
    DestroyIcons();
    if (fineTicks_) timeEndPeriod(1);
    if (wake_) CloseHandle(wake_);
}

bool Win32Backend::PollEvent(TInputEvent& event) {
    MSG msg;
    while (pending_.Empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Handle(msg);
    if (pending_.Empty()) pads_.Poll(clock_.Now(), pending_);
    return pending_.Pop(event);
}

// Sleeps until a message comes, a worker wakes us, an alarm rings or
// the deadline: one wait on the thread's queue, the wake event and the
// alarms' timer, which rings at the deadline too. When a step's alarm
// is set already, as it is while the game plays, the deadline is that
// step's and sleeping asks nothing more of the system.
void Win32Backend::WaitForEvent(TMicros deadline) {
    if (!pending_.Empty()) return;
    deadline = std::min(deadline, pads_.NextPoll());
    if (deadline != kNever && deadline <= clock_.Now()) return;
    alarms_->Set(sleepAlarm_, deadline);
    HANDLE handles[2] = {wake_, alarms_->Handle()};
    DWORD woke = MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    Trace("ui-wake");
    alarms_->SleepEnded(sleepAlarm_, woke == WAIT_OBJECT_0 + 1);
}

void Win32Backend::Wake() {
    SetEvent(wake_);
    // Inside Windows' own loop nobody waits on the event: the loop
    // takes a message instead.
    if (inWindowsLoop_.load()) PostMessageW(window_, kWorkArrived, 0, 0);
}

void Win32Backend::OpenMessageBox(const std::string& caption, const std::string& text) {
    boxes_.Open(caption, text, window_, uiThread_);
}

// The box on top goes: if the player has not closed it, it is closed for
// them (the window is closing under it).
void Win32Backend::CloseMessageBox() { boxes_.CloseNewest(pending_); }

// While the window is dragged or sized, or its system menu is open,
// Windows runs a loop of its own and the application's loop waits for
// it to end. A timer inside that loop has the application run its due
// work (TLoopHost) meanwhile, so the game does not stand still.
void Win32Backend::KeepGameGoing() {
    if (!inWindowsLoop_ || !Host()) return;
    TMicros due = Host()->RunDueWork();
    TMicros now = clock_.Now();
    // A timer a worker arms meanwhile is seen at the next tick: Windows'
    // timers tick no faster than every 10 ms.
    TMicros next = std::min(due, now + USER_TIMER_MINIMUM * 1000);
    SetTimer(window_, kModalLoopTimer, UINT(std::max<TMicros>(1, (next - now + 999) / 1000)), nullptr);
}

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<Win32Backend>(); }
