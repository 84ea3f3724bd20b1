// The game's window: its class, its place and size for its monitor's
// density, fullscreen and back, its icons, and the scene shown in it.
#include "win32_backend.h"

#include "win32_class_name.h"
#include "win32_dpi.h"
#include "window_place.h"

// The window is made hidden, placed and sized for its monitor's density
// and given its icons, and only then shown: the first picture a player
// sees is the right one.
void Win32Backend::OpenWindow(TForm& form) {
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
    int x = form.Left, y = form.Top;
    KeepOnArea(x, y, {int(outer.cx), int(outer.cy)}, AsRect(usable));
    PlaceWithClient(x, y, outer);
    SetIcons(dpi);
    FitRoom();
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
}

void Win32Backend::CloseWindow() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    form_ = nullptr;
    fullscreen_ = false;
    room_.Forget();
}

void Win32Backend::Present(TSurface& surface, const std::vector<TRect>& changed) {
    if (!window_) return;
    TRoom room = room_.Pixels();
    if (!room.Pixels) return;  // minimised: no picture to keep
    HDC dc = GetDC(window_);
    room_.Send(dc, view_.Show(surface, changed, room));
    ReleaseDC(window_, dc);
    GdiFlush();
}

void Win32Backend::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    room_.SendAll(dc);
    EndPaint(window_, &ps);
    // Uncovered: the controls come back at once, direct paintings with
    // their next steps, as in any window.
    pending_.Push(TInputEvent::Expose);
}

// The client area is the room the scene is shown in, whatever its size:
// at the window's own size each scene pixel is a whole block, maximised
// or fullscreen the view fits the scene to it, black around. Minimised,
// there is no room: nothing is kept, and a click lands nowhere.
void Win32Backend::FitRoom() {
    if (!form_) return;
    RECT client{};
    GetClientRect(window_, &client);
    if (client.right == room_.Width() && client.bottom == room_.Height()) return;
    room_.Make(client.right, client.bottom);
    view_.ShowAll(form_->Surface(), room_.Pixels());
    InvalidateRect(window_, nullptr, FALSE);  // the scene has moved: all of it again
}

// Fullscreen is a borderless window over the whole monitor the window is
// on; leaving it gives back the frame, the size and the place (maximised
// too) the window had. A maximised window is not one while fullscreen:
// its maximised size would hold, and the placement maximises it again.
void Win32Backend::ToggleFullscreen() {
    if (!window_) return;
    if (fullscreen_) {
        fullscreen_ = false;
        SetWindowLongPtrW(window_, GWL_STYLE, windowedStyle_ & ~WS_MAXIMIZE);
        SetWindowPlacement(window_, &windowed_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return;
    }
    windowed_.length = sizeof windowed_;
    if (!GetWindowPlacement(window_, &windowed_)) return;
    windowedStyle_ = GetWindowLongPtrW(window_, GWL_STYLE);
    fullscreen_ = true;
    SetWindowLongPtrW(window_, GWL_STYLE, (windowedStyle_ & ~(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE)) | WS_POPUP);
    CoverMonitor(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
}

void Win32Backend::CoverMonitor(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return;
    const RECT& r = info.rcMonitor;
    SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void Win32Backend::MoveToDensity(UINT dpi, const RECT& suggested) {
    if (!form_) return;
    if (fullscreen_) {  // moved to another monitor: cover that one
        CoverMonitor(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
        SetIcons(dpi);
        return;
    }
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
void Win32Backend::PlaceWithClient(int x, int y, SIZE outer) {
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
void Win32Backend::SetIcons(UINT dpi) {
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

HICON Win32Backend::LoadSizedIcon(int size) {
    return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kExeIcon), IMAGE_ICON, size, size, 0));
}

void Win32Backend::DestroyIcons() {
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
    bigIcon_ = smallIcon_ = nullptr;
}

// The window's class is named as the form's (TForm1), as in the
// program the game comes from; tools that look for the game's window
// find it by that name.
void Win32Backend::RegisterWindowClass(const std::wstring& name) {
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
