// The window procedure and the messages of the UI thread: keys (through
// win32_keys.h), the mouse, paints, resizes, closes, the ends of help boxes.
#include "win32_backend.h"

namespace {

bool Held(int key) { return GetKeyState(key) < 0; }

TWin32Held HeldModifiers() {
    return {Held(VK_CONTROL), Held(VK_LMENU), Held(VK_RMENU), Held(VK_LWIN) || Held(VK_RWIN)};
}

}  // namespace

void Win32Backend::Handle(MSG& msg) {
    if (msg.message == WM_QUIT) {
        pending_.Push(TInputEvent::CloseWindow);
        return;
    }
    if (msg.message == kBoxClosed && !msg.hwnd) {
        boxes_.Closed(int(msg.wParam), pending_);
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
bool Win32Backend::Key(const MSG& msg) {
    unsigned scanCode = unsigned((msg.lParam >> 16) & 0xFF);
    bool extended = (msg.lParam >> 24) & 1;
    bool wasDown = (msg.lParam >> 30) & 1;
    TKeyAction action = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP ? TKeyAction::Up
                        : wasDown                                          ? TKeyAction::Repeat
                                                                           : TKeyAction::Down;
    return keys_.Key(scanCode, extended, action, HeldModifiers(), pending_);
}

// The scene pixel under the mouse, by the view: client pixels are the
// room's, and outside the window while the button is held they are
// negative or past the room.
void Win32Backend::PushMouse(TInputEvent::Kind kind, LPARAM lParam) {
    TScenePoint at = view_.ToScene(short(LOWORD(lParam)), short(HIWORD(lParam)));
    pending_.Push(kind, 0, at.X, at.Y);
}

LRESULT Win32Backend::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: pending_.Push(TInputEvent::CloseWindow); return 0;
        case WM_ERASEBKGND: return 1;  // the whole client area is painted
        case WM_PAINT: Paint(); return 0;
        case WM_SIZE: FitRoom(); return 0;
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
        case kBoxClosed: boxes_.Closed(int(wParam), pending_); return 0;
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
        case WM_DEVICECHANGE: pads_.DevicesChanged(clock_.Now()); break;
        default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Backend::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
    return self->Message(message, wParam, lParam);
}
