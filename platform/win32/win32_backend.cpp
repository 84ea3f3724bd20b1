// The desktop backend on Windows: a Win32 window of the form's class showing
// the surface through GDI, typed characters and keys by their place, the
// mouse, exact waits on a waitable timer, and Windows' own message box.
//
// Implemented features:
//  - the timers' alarms (clock.h, TAlarm) on one waitable timer that the
//    UI thread's sleep watches (win32_alarms.h): a worker arming a timer
//    does not wake the UI thread, which wakes when the step is due
//  - one window of the form's class (TForm1) showing the surface, scaled by
//    whole numbers for its monitor's density, repainted from the last
//    picture shown when Windows asks; its icons; typed characters, Return,
//    Tab, Space, and 4, 5 and 6 by their place; the left mouse button
//  - help boxes: Windows' own message box, on a thread of its own, so that
//    the game goes on behind it
//  - the game going on inside Windows' own loops (a drag, a resize, the
//    system menu), through the application's TLoopHost
// Not implemented:
//  - end signals: Windows sends a windowed program none
#include "win32.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "backend.h"
#include "form.h"
#include "trace.h"
#include "win32_alarms.h"
#include "win32_class_name.h"
#include "win32_keys.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr UINT kBoxClosed = WM_APP + 1;  // wParam: the box's number
constexpr UINT kWorkArrived = WM_APP + 2;  // a worker's wake while Windows runs its own loop
constexpr UINT_PTR kModalLoopTimer = 1;
constexpr WORD kExeIcon = 1;  // the exe's icon group (windows/kelvaro.rc)

// A message box: Windows' own, shown on a thread of its own. MessageBox
// runs a modal loop until OK is pressed; on the UI thread that loop would
// stop the game's timers and hand-offs, so the UI thread goes on with its
// own loop meanwhile and hears of the box's end through a posted message.
struct Box {
    int number = 0;
    std::wstring caption, text;
    HWND owner = nullptr;   // the game's window: disabled while the box is open
    HWND notify = nullptr;  // told when the box has closed
    DWORD notifyThread = 0;  // told instead when there is no window
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    bool closed = false;       // OK was pressed
    bool closeQueued = false;  // and the application has been told
};

DWORD WINAPI ShowBox(void* param) {
    auto* box = static_cast<Box*>(param);
    // Caption and text, one OK button, no icon.
    MessageBoxW(box->owner, box->text.c_str(), box->caption.c_str(), MB_OK | MB_SETFOREGROUND);
    if (box->notify) PostMessageW(box->notify, kBoxClosed, WPARAM(box->number), 0);
    else PostThreadMessageW(box->notifyThread, kBoxClosed, WPARAM(box->number), 0);
    return 0;
}

BOOL CALLBACK PressOk(HWND window, LPARAM) {
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

bool Held(int key) { return GetKeyState(key) < 0; }

TWin32Held HeldModifiers() {
    return {Held(VK_CONTROL), Held(VK_LMENU), Held(VK_RMENU), Held(VK_LWIN) || Held(VK_RWIN)};
}

// What newer Windows offers for densities per monitor, looked up at run
// time so the exe still starts on Windows 7, where the one density of the
// whole system is all there is.
struct DpiCalls {
    UINT(WINAPI* ForWindow)(HWND) = nullptr;  // Windows 10, 1607
    BOOL(WINAPI* AdjustRectForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    int(WINAPI* MetricForDpi)(int, UINT) = nullptr;

    static const DpiCalls& Get() {
        static const DpiCalls calls = [] {
            DpiCalls c;
            HMODULE user32 = GetModuleHandleW(L"user32.dll");
            c.ForWindow = reinterpret_cast<decltype(c.ForWindow)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
            c.AdjustRectForDpi = reinterpret_cast<decltype(c.AdjustRectForDpi)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
            c.MetricForDpi = reinterpret_cast<decltype(c.MetricForDpi)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetSystemMetricsForDpi")));
            return c;
        }();
        return calls;
    }
};

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

// The density the window is shown at: its monitor's, or the system's.
UINT DpiOf(HWND window) {
    if (auto forWindow = DpiCalls::Get().ForWindow)
        if (UINT dpi = forWindow(window)) return dpi;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The outer size of a window whose client area is width x height, with the
// frame Windows draws at this density.
SIZE OuterSize(int width, int height, UINT dpi) {
    RECT r{0, 0, width, height};
    if (auto adjust = DpiCalls::Get().AdjustRectForDpi) adjust(&r, kWindowStyle, FALSE, 0, dpi);
    else AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    return {r.right - r.left, r.bottom - r.top};
}

int MetricAt(int metric, UINT dpi) {
    if (auto forDpi = DpiCalls::Get().MetricForDpi) return forDpi(metric, dpi);
    return GetSystemMetrics(metric);
}

// The scene is shown by the largest whole number the density asks for (a
// density of about twice 96 dpi: each scene pixel a crisp 2 x 2 block)
// that still fits the monitor's usable area with the frame.
int SceneScale(int width, int height, UINT dpi, const RECT& usable) {
    int wanted = std::clamp(int(dpi / 96.0 + 0.25), 1, 16);
    for (int scale = wanted; scale > 1; --scale) {
        SIZE outer = OuterSize(width * scale, height * scale, dpi);
        if (outer.cx <= usable.right - usable.left && outer.cy <= usable.bottom - usable.top) return scale;
    }
    return 1;
}

RECT UsableArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT all{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &all, 0);
    return all;
}

// A scene coordinate from a window one: whole blocks, rounding down also
// left of and above the window (the mouse is captured there).
int SceneCoordinate(int window, int scale) { return window >= 0 ? window / scale : -((-window + scale - 1) / scale); }

std::string WindowsReason() {
    wchar_t* text = nullptr;
    DWORD code = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = "error " + std::to_string(code);
    if (text) {
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string reason(std::size_t(n > 0 ? n - 1 : 0), '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, reason.data(), n, nullptr, nullptr);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
            reason.pop_back();
        if (!reason.empty()) out = reason;
        LocalFree(text);
    }
    return out;
}

// The one waitable timer of all alarms and of the sleep's own deadline,
// set for the earliest of their due times (win32_alarms.h). Workers set
// alarms while the UI thread sleeps on it; each alarm keeps it alive.
class AlarmTimer {
public:
    explicit AlarmTimer(HANDLE timer) : timer_(timer) {}
    ~AlarmTimer() { CloseHandle(timer_); }
    AlarmTimer(const AlarmTimer&) = delete;
    AlarmTimer& operator=(const AlarmTimer&) = delete;

    HANDLE Handle() const { return timer_; }

    int Add() {
        std::lock_guard lock(mutex_);
        return times_.Add();
    }
    void Remove(int alarm) {
        std::lock_guard lock(mutex_);
        Arm(times_.Remove(alarm));
    }
    void Set(int alarm, TMicros due) {
        std::lock_guard lock(mutex_);
        Arm(times_.Set(alarm, due));
    }
    // UI thread, when its sleep has ended, on the timer's ring or not.
    void SleepEnded(int sleep, bool rang) {
        std::lock_guard lock(mutex_);
        Arm(times_.SleepEnded(sleep, rang ? std::optional(clock_.Now()) : std::nullopt));
    }

private:
    void Arm(std::optional<TMicros> when) {
        if (!when) return;
        if (*when == kNever) {
            CancelWaitableTimer(timer_);
            return;
        }
        LARGE_INTEGER due;
        due.QuadPart = Win32RelativeDueTime(*when, clock_.Now());
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
    }

    const HANDLE timer_;
    TRealClock clock_;
    std::mutex mutex_;  // guards times_ and the timer's setting
    TWin32AlarmTimes times_;
};

class Win32Alarm : public TAlarm {
public:
    explicit Win32Alarm(std::shared_ptr<AlarmTimer> timer) : timer_(std::move(timer)), number_(timer_->Add()) {}
    ~Win32Alarm() override { timer_->Remove(number_); }
    void Set(TMicros due) override { timer_->Set(number_, due); }

private:
    std::shared_ptr<AlarmTimer> timer_;
    const int number_;
};

class Win32Backend : public TBackend {
public:
    Win32Backend() {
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

    ~Win32Backend() override {
        while (!boxes_.empty()) CloseMessageBox();
        CloseWindow();
        if (!windowClass_.empty()) UnregisterClassW(windowClass_.c_str(), instance_);
        DestroyIcons();
        if (fineTicks_) timeEndPeriod(1);
        if (wake_) CloseHandle(wake_);
    }

    TClock& Clock() override { return clock_; }

    // The window is made hidden, placed and sized for its monitor's density
    // and given its icons, and only then shown: the first picture a player
    // sees is the right one.
    void OpenWindow(TForm& form) override {
        form_ = &form;
        RegisterWindowClass(Utf16(WindowClassName(form)));
        window_ = CreateWindowExW(0, windowClass_.c_str(), Utf16(form.Caption).c_str(), kWindowStyle, form.Left, form.Top,
                                  form.ClientWidth(), form.ClientHeight(), nullptr, nullptr, instance_, this);
        if (!window_) throw TPlatformError("cannot open a window: " + WindowsReason());
        UINT dpi = DpiOf(window_);
        RECT usable = UsableArea(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
        scale_ = SceneScale(form.ClientWidth(), form.ClientHeight(), dpi, usable);
        // The form's position is the outer corner, kept as far as the whole
        // window stays on the usable area.
        SIZE outer = OuterSize(form.ClientWidth() * scale_, form.ClientHeight() * scale_, dpi);
        int x = std::max(int(usable.left), std::min(form.Left, int(usable.right) - int(outer.cx)));
        int y = std::max(int(usable.top), std::min(form.Top, int(usable.bottom) - int(outer.cy)));
        PlaceWithClient(x, y, outer);
        SetIcons(dpi);
        MakeShown(form.Surface());
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
    }

    void CloseWindow() override {
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        form_ = nullptr;
        if (shownDc_) DeleteDC(shownDc_);
        if (shown_) DeleteObject(shown_);
        shownDc_ = nullptr;
        shown_ = nullptr;
        shownBits_ = nullptr;
    }

    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        if (!window_) return;
        if (!shownBits_ || shownWidth_ != surface.Width() || shownHeight_ != surface.Height()) MakeShown(surface);
        if (!shownBits_) return;
        HDC dc = GetDC(window_);
        for (const TRect& r : changed) {
            TRect area = r.Intersect(surface.Bounds());
            if (area.Empty()) continue;
            for (int y = area.Top; y < area.Bottom; ++y)
                std::copy(surface.Row(y) + area.Left, surface.Row(y) + area.Right,
                          shownBits_ + std::size_t(y) * shownWidth_ + area.Left);
            ShowScaled(dc, area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top);
        }
        ReleaseDC(window_, dc);
        GdiFlush();
    }

    bool PollEvent(TInputEvent& event) override {
        MSG msg;
        while (pending_.Empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Handle(msg);
        return pending_.Pop(event);
    }

    // Sleeps until a message comes, a worker wakes us, an alarm rings or
    // the deadline: one wait on the thread's queue, the wake event and the
    // alarms' timer, which rings at the deadline too. When a step's alarm
    // is set already, as it is while the game plays, the deadline is that
    // step's and sleeping asks nothing more of the system.
    void WaitForEvent(TMicros deadline) override {
        if (!pending_.Empty()) return;
        if (deadline != kNever && deadline <= clock_.Now()) return;
        alarms_->Set(sleepAlarm_, deadline);
        HANDLE handles[2] = {wake_, alarms_->Handle()};
        DWORD woke = MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        Trace("ui-wake");
        alarms_->SleepEnded(sleepAlarm_, woke == WAIT_OBJECT_0 + 1);
    }

    // Any thread: each alarm is one due time on the shared timer.
    std::unique_ptr<TAlarm> MakeAlarm() override { return std::make_unique<Win32Alarm>(alarms_); }

    void Wake() override {
        SetEvent(wake_);
        // Inside Windows' own loop nobody waits on the event: the loop
        // takes a message instead.
        if (inWindowsLoop_.load()) PostMessageW(window_, kWorkArrived, 0, 0);
    }

    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        auto box = std::make_unique<Box>();
        box->number = ++boxesShown_;
        box->caption = Utf16(caption);
        box->text = Utf16(text);
        box->owner = window_;
        box->notify = window_;
        box->notifyThread = uiThread_;
        box->thread = CreateThread(nullptr, 0, ShowBox, box.get(), 0, &box->threadId);
        if (!box->thread) throw TPlatformError("cannot open a message box: " + WindowsReason());
        boxes_.push_back(std::move(box));
    }

    // The box on top goes: if the player has not closed it, it is closed
    // for them (the window is closing under it).
    void CloseMessageBox() override {
        if (boxes_.empty()) return;
        std::unique_ptr<Box> box = std::move(boxes_.back());
        boxes_.pop_back();
        EndBox(*box);
        TellIfTopClosed();
    }

private:
    // The scene's pixels in (left, top, width, height), each a scale x
    // scale block in the window.
    void ShowScaled(HDC dc, int left, int top, int width, int height) {
        if (scale_ == 1) {
            BitBlt(dc, left, top, width, height, shownDc_, left, top, SRCCOPY);
            return;
        }
        SetStretchBltMode(dc, COLORONCOLOR);  // nearest pixel: whole blocks, no blur
        StretchBlt(dc, left * scale_, top * scale_, width * scale_, height * scale_, shownDc_, left, top, width,
                   height, SRCCOPY);
    }

    void MoveToDensity(UINT dpi, const RECT& suggested) {
        if (!form_) return;
        RECT usable = UsableArea(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
        scale_ = SceneScale(form_->ClientWidth(), form_->ClientHeight(), dpi, usable);
        PlaceWithClient(suggested.left, suggested.top,
                        OuterSize(form_->ClientWidth() * scale_, form_->ClientHeight() * scale_, dpi));
        SetIcons(dpi);
        InvalidateRect(window_, nullptr, FALSE);
    }

    // Outer corner at (x, y), sized so that the client area holds the scene
    // at its scale exactly. `outer` is the frame as Windows says it draws it
    // at this density; where the frame drawn differs (a theme, a window
    // whose density is not yet the new one), the difference is made up.
    void PlaceWithClient(int x, int y, SIZE outer) {
        SetWindowPos(window_, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(window_, &client);
        int missingX = form_->ClientWidth() * scale_ - client.right;
        int missingY = form_->ClientHeight() * scale_ - client.bottom;
        if (missingX != 0 || missingY != 0)
            SetWindowPos(window_, nullptr, 0, 0, outer.cx + missingX, outer.cy + missingY,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }

    // The exe's icon at the sizes this density asks for, in the window's
    // corner and on the taskbar.
    void SetIcons(UINT dpi) {
        HICON big = LoadSizedIcon(MetricAt(SM_CXICON, dpi));
        HICON small = LoadSizedIcon(MetricAt(SM_CXSMICON, dpi));
        if (!big || !small) {  // an exe without the icon: the class's stays
            if (big) DestroyIcon(big);
            if (small) DestroyIcon(small);
            return;
        }
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        DestroyIcons();  // the ones they replace
        bigIcon_ = big;
        smallIcon_ = small;
    }

    HICON LoadSizedIcon(int size) {
        return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kExeIcon), IMAGE_ICON, size, size, 0));
    }

    void DestroyIcons() {
        if (bigIcon_) DestroyIcon(bigIcon_);
        if (smallIcon_) DestroyIcon(smallIcon_);
        bigIcon_ = smallIcon_ = nullptr;
    }

    void PushMouse(TInputEvent::Kind kind, LPARAM lParam) {
        pending_.Push(kind, 0, SceneCoordinate(short(LOWORD(lParam)), scale_),
                      SceneCoordinate(short(HIWORD(lParam)), scale_));
    }

    // The picture last shown, for repainting the window when Windows asks.
    void MakeShown(TSurface& surface) {
        if (shownDc_) DeleteDC(shownDc_);
        if (shown_) DeleteObject(shown_);
        shownDc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = surface.Width();
        info.bmiHeader.biHeight = -surface.Height();  // top row first, as the surface
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, the surface's own layout
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        shown_ = CreateDIBSection(shownDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        shownBits_ = static_cast<TColor*>(bits);
        if (!shown_ || !shownBits_) {
            shownBits_ = nullptr;
            return;
        }
        SelectObject(shownDc_, shown_);
        shownWidth_ = surface.Width();
        shownHeight_ = surface.Height();
        for (int y = 0; y < shownHeight_; ++y)
            std::copy(surface.Row(y), surface.Row(y) + shownWidth_, shownBits_ + std::size_t(y) * shownWidth_);
    }

    void Paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        RECT client;
        GetClientRect(window_, &client);
        if (shownBits_) ShowScaled(dc, 0, 0, shownWidth_, shownHeight_);
        // Beyond the scene (a larger window): the window's colour.
        TColor c = form_ ? form_->Color : clBtnFace;
        HBRUSH face = CreateSolidBrush(COLORREF(RedOf(c) | (GreenOf(c) << 8) | (BlueOf(c) << 16)));
        int sceneRight = shownWidth_ * scale_, sceneBottom = shownHeight_ * scale_;
        RECT right{sceneRight, 0, client.right, client.bottom}, below{0, sceneBottom, sceneRight, client.bottom};
        FillRect(dc, &right, face);
        FillRect(dc, &below, face);
        DeleteObject(face);
        EndPaint(window_, &ps);
        // Uncovered: the controls come back at once, direct paintings with
        // their next steps, as in any window.
        pending_.Push(TInputEvent::Expose);
    }

    void Handle(MSG& msg) {
        if (msg.message == WM_QUIT) {
            pending_.Push(TInputEvent::CloseWindow);
            return;
        }
        if (msg.message == kBoxClosed && !msg.hwnd) {
            BoxClosed(int(msg.wParam));
            return;
        }
        bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP ||
                   msg.message == WM_SYSKEYUP;
        // A key by its place needs no character: no WM_CHAR is made of it.
        if (key && msg.hwnd == window_ && !Key(msg)) {
            DispatchMessageW(&msg);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // True when the character Windows makes of the key is wanted.
    bool Key(const MSG& msg) {
        unsigned scanCode = unsigned((msg.lParam >> 16) & 0xFF);
        bool extended = (msg.lParam >> 24) & 1;
        bool wasDown = (msg.lParam >> 30) & 1;
        TKeyAction action = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP ? TKeyAction::Up
                            : wasDown                                          ? TKeyAction::Repeat
                                                                               : TKeyAction::Down;
        return keys_.Key(scanCode, extended, action, HeldModifiers(), pending_);
    }

    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CLOSE: pending_.Push(TInputEvent::CloseWindow); return 0;
            case WM_ERASEBKGND: return 1;  // the whole client area is painted
            case WM_PAINT: Paint(); return 0;
            case WM_CHAR: keys_.Char(unsigned(wParam), pending_); return 0;
            case WM_KILLFOCUS: keys_.KeyboardLost(); break;
            case WM_LBUTTONDOWN:
                SetCapture(window_);
                PushMouse(TInputEvent::MouseDown, lParam);
                return 0;
            case WM_LBUTTONUP:
                ReleaseCapture();
                PushMouse(TInputEvent::MouseUp, lParam);
                return 0;
            case WM_DPICHANGED:
                // Moved to a monitor of another density: a new scale there,
                // from the corner Windows suggests.
                MoveToDensity(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
                return 0;
            case kBoxClosed: BoxClosed(int(wParam)); return 0;
            case WM_ENTERSIZEMOVE:
            case WM_ENTERMENULOOP:
                inWindowsLoop_ = true;
                KeepGameGoing();
                break;
            case WM_EXITSIZEMOVE:
            case WM_EXITMENULOOP:
                inWindowsLoop_ = false;
                KillTimer(window_, kModalLoopTimer);
                break;
            case WM_TIMER:
                if (wParam != kModalLoopTimer) break;
                KeepGameGoing();
                return 0;
            case kWorkArrived: KeepGameGoing(); return 0;
            default: break;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
        return self->Message(message, wParam, lParam);
    }

    // The window's class is named as the form's (TForm1), as in the
    // program the game comes from; tools that look for the game's window
    // find it by that name.
    void RegisterWindowClass(const std::wstring& name) {
        if (windowClass_ == name) return;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Win32Backend::WindowProc;
        wc.hInstance = instance_;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kExeIcon));
        if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        wc.lpszClassName = name.c_str();
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw TPlatformError("cannot open a window: " + WindowsReason());
        if (!windowClass_.empty()) UnregisterClassW(windowClass_.c_str(), instance_);
        windowClass_ = name;
    }

    // While the window is dragged or sized, or its system menu is open,
    // Windows runs a loop of its own and the application's loop waits for
    // it to end. A timer inside that loop has the application run its due
    // work (TLoopHost) meanwhile, so the game does not stand still.
    void KeepGameGoing() {
        if (!inWindowsLoop_ || !Host()) return;
        TMicros due = Host()->RunDueWork();
        TMicros now = clock_.Now();
        // A timer a worker arms meanwhile is seen at the next tick: Windows'
        // timers tick no faster than every 10 ms.
        TMicros next = std::min(due, now + USER_TIMER_MINIMUM * 1000);
        SetTimer(window_, kModalLoopTimer, UINT(std::max<TMicros>(1, (next - now + 999) / 1000)), nullptr);
    }


    void BoxClosed(int number) {
        for (auto& box : boxes_)
            if (box->number == number) box->closed = true;
        TellIfTopClosed();
    }

    // Boxes close in the reverse order of opening; one closed under another
    // is told once those above it are gone.
    void TellIfTopClosed() {
        if (boxes_.empty()) return;
        Box& top = *boxes_.back();
        if (!top.closed || top.closeQueued) return;
        top.closeQueued = true;
        pending_.Push(TInputEvent::CloseBox);
    }

    // Waits for the box's thread, pressing OK for the player if the box is
    // still open. The box sends the game's window messages as it goes
    // (disabling and enabling it): those are answered meanwhile.
    void EndBox(Box& box) {
        while (WaitForSingleObject(box.thread, 0) == WAIT_TIMEOUT) {
            EnumThreadWindows(box.threadId, PressOk, 0);
            MsgWaitForMultipleObjectsEx(1, &box.thread, 20, QS_SENDMESSAGE, 0);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(box.thread);
    }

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
    HDC shownDc_ = nullptr;
    HBITMAP shown_ = nullptr;
    TColor* shownBits_ = nullptr;
    int shownWidth_ = 0, shownHeight_ = 0;
    int scale_ = 1;  // window pixels per scene pixel, each way
    TWin32Keys keys_;
    std::atomic<bool> inWindowsLoop_{false};  // a drag, a resize or the system menu; workers read it
    TEventQueue pending_;
    std::vector<std::unique_ptr<Box>> boxes_;
    int boxesShown_ = 0;
};

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<Win32Backend>(); }
