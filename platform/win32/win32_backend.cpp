// The desktop backend on Windows: a Win32 window of class TForm1 showing
// the surface through GDI, typed characters and keys by their place, the
// mouse, exact waits on a waitable timer, and Windows' own message box.
#include "win32.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "backend.h"
#include "form.h"
#include "win32_keys.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr UINT kBoxClosed = WM_APP + 1;  // wParam: the box's number
constexpr UINT kWorkArrived = WM_APP + 2;  // a worker's wake while Windows runs its own loop
constexpr UINT_PTR kModalLoopTimer = 1;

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

// The window's own icon, in its corner and on the taskbar; null when it
// has none (Windows' plain program icon then).
HICON MakeWindowIcon(const TIcon& picture) {
    if (!picture.Pixels || picture.Size <= 0) return nullptr;
    const int size = picture.Size;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // top row first
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;  // 0xAARRGGBB, as the icon's pixels
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    // The alpha channel says what shows; the mask only has to be there.
    std::vector<BYTE> clear(std::size_t(size) * ((size + 15) / 16 * 2), 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, clear.data());
    HICON icon = nullptr;
    if (color && mask && bits) {
        std::copy(picture.Pixels, picture.Pixels + size * size,
                  static_cast<std::uint32_t*>(bits));
        ICONINFO info{TRUE, 0, 0, mask, color};
        icon = CreateIconIndirect(&info);
    }
    if (mask) DeleteObject(mask);
    if (color) DeleteObject(color);
    return icon;
}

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

class Win32Backend : public TBackend {
public:
    Win32Backend() {
        instance_ = GetModuleHandleW(nullptr);
        uiThread_ = GetCurrentThreadId();
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // A high-resolution timer where Windows has one (10, 1803 and
        // later); elsewhere a plain one with the system's tick at 1 ms, so
        // a 10 ms step does not wait for the default 15.6 ms tick.
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!timer_) {
            timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
            fineTicks_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        }
        if (!wake_ || !timer_) throw TPlatformError("cannot start the game's clock: " + WindowsReason());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Win32Backend::WindowProc;
        wc.hInstance = instance_;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        wc.lpszClassName = kWindowClass;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw TPlatformError("cannot open a window: " + WindowsReason());
    }

    ~Win32Backend() override {
        while (!boxes_.empty()) CloseMessageBox();
        CloseWindow();
        UnregisterClassW(kWindowClass, instance_);
        if (icon_) DestroyIcon(icon_);
        if (fineTicks_) timeEndPeriod(1);
        if (timer_) CloseHandle(timer_);
        if (wake_) CloseHandle(wake_);
    }

    TClock& Clock() override { return clock_; }

    void OpenWindow(TForm& form) override {
        form_ = &form;
        // The form's position is the outer corner; its size is the client area's.
        DWORD style = WS_OVERLAPPEDWINDOW;
        RECT outer{0, 0, form.ClientWidth(), form.ClientHeight()};
        AdjustWindowRectEx(&outer, style, FALSE, 0);
        window_ = CreateWindowExW(0, kWindowClass, Utf16(form.Caption).c_str(), style, form.Left, form.Top,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_,
                                  this);
        if (!window_) throw TPlatformError("cannot open a window: " + WindowsReason());
        if (!icon_) icon_ = MakeWindowIcon(form.Icon);
        if (icon_) {
            SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
            SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        }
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
            BitBlt(dc, area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top, shownDc_, area.Left,
                   area.Top, SRCCOPY);
        }
        ReleaseDC(window_, dc);
        GdiFlush();
    }

    bool PollEvent(TInputEvent& event) override {
        MSG msg;
        while (pending_.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Handle(msg);
        if (pending_.empty()) return false;
        event = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }

    // Sleeps until a message comes, a worker wakes us, or the deadline:
    // one wait on the thread's queue, the wake event and a timer.
    void WaitForEvent(TMicros deadline) override {
        if (!pending_.empty()) return;
        HANDLE handles[2] = {wake_, timer_};
        DWORD count = 1;
        if (deadline != kNever) {
            TMicros left = deadline - clock_.Now();
            if (left <= 0) return;
            LARGE_INTEGER due;
            due.QuadPart = -left * 10;  // relative, in 100 ns
            if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) count = 2;
        }
        MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count == 2) CancelWaitableTimer(timer_);
    }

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
        if (shownBits_)
            BitBlt(dc, 0, 0, shownWidth_, shownHeight_, shownDc_, 0, 0, SRCCOPY);
        // Beyond the scene (a larger window): the window's colour.
        TColor c = form_ ? form_->Color : clBtnFace;
        HBRUSH face = CreateSolidBrush(COLORREF(RedOf(c) | (GreenOf(c) << 8) | (BlueOf(c) << 16)));
        RECT right{shownWidth_, 0, client.right, client.bottom}, below{0, shownHeight_, shownWidth_, client.bottom};
        FillRect(dc, &right, face);
        FillRect(dc, &below, face);
        DeleteObject(face);
        EndPaint(window_, &ps);
        // Uncovered: the controls come back at once, direct paintings with
        // their next steps, as in any window.
        Push(TInputEvent::Expose);
    }

    void Handle(MSG& msg) {
        if (msg.message == WM_QUIT) {
            Push(TInputEvent::CloseWindow);
            return;
        }
        if (msg.message == kBoxClosed && !msg.hwnd) {
            BoxClosed(int(msg.wParam));
            return;
        }
        bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        if (keyDown && msg.hwnd == window_) {
            unsigned scanCode = unsigned((msg.lParam >> 16) & 0xFF);
            bool extended = (msg.lParam >> 24) & 1;
            char digit = 0;
            if (Win32KeyByPlace(scanCode, extended, HeldModifiers(), digit)) {
                // The digit itself, whatever the layout would type there;
                // no WM_CHAR follows, so one press is one character.
                if (digit) Push(TInputEvent::Char, digit);
                DispatchMessageW(&msg);
                return;
            }
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    void Char(WPARAM code) {
        if (std::optional<TInputEvent> typed = Win32TypedChar(unsigned(code), HeldModifiers()))
            pending_.push_back(std::move(*typed));
    }

    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CLOSE: Push(TInputEvent::CloseWindow); return 0;
            case WM_ERASEBKGND: return 1;  // the whole client area is painted
            case WM_PAINT: Paint(); return 0;
            case WM_CHAR: Char(wParam); return 0;
            case WM_KEYDOWN:
                // Space clicks the focused button when it comes up, but only
                // if it went down here: not the Space that closed a box.
                if (wParam == VK_SPACE && !(lParam & (1 << 30))) spaceWentDown_ = true;
                break;
            case WM_KEYUP:
                if (wParam == VK_SPACE && spaceWentDown_) {
                    spaceWentDown_ = false;
                    Push(TInputEvent::SpaceUp);
                }
                break;
            case WM_KILLFOCUS: spaceWentDown_ = false; break;
            case WM_LBUTTONDOWN:
                SetCapture(window_);
                Push(TInputEvent::MouseDown, 0, short(LOWORD(lParam)), short(HIWORD(lParam)));
                return 0;
            case WM_LBUTTONUP:
                ReleaseCapture();
                Push(TInputEvent::MouseUp, 0, short(LOWORD(lParam)), short(HIWORD(lParam)));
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

    void Push(TInputEvent::Kind kind, char ch = 0, int x = 0, int y = 0) {
        TInputEvent event{kind, ch, x, y};
        pending_.push_back(std::move(event));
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
        Push(TInputEvent::CloseBox);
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
    HICON icon_ = nullptr;  // the window's own, if it has one
    DWORD uiThread_ = 0;
    TForm* form_ = nullptr;
    HWND window_ = nullptr;
    HANDLE wake_ = nullptr;   // workers set it to end the UI thread's sleep
    HANDLE timer_ = nullptr;  // the sleep's deadline
    bool fineTicks_ = false;  // timeBeginPeriod(1) is ours to end
    HDC shownDc_ = nullptr;
    HBITMAP shown_ = nullptr;
    TColor* shownBits_ = nullptr;
    int shownWidth_ = 0, shownHeight_ = 0;
    bool spaceWentDown_ = false;
    std::atomic<bool> inWindowsLoop_{false};  // a drag, a resize or the system menu; workers read it
    std::deque<TInputEvent> pending_;
    std::vector<std::unique_ptr<Box>> boxes_;
    int boxesShown_ = 0;
};

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<Win32Backend>(); }
