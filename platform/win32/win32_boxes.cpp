#include "win32_boxes.h"

#include "platform_error.h"

namespace {

BOOL CALLBACK PressOk(HWND window, LPARAM) {
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

void TWin32Boxes::Open(const std::string& caption, const std::string& text, HWND owner, DWORD uiThread) {
    auto box = std::make_unique<Box>();
    box->caption = Utf16(caption);
    box->text = Utf16(text);
    box->owner = owner;
    box->notify = owner;
    box->notifyThread = uiThread;
    box->number = stack_.Open();
    box->thread = CreateThread(nullptr, 0, Show, box.get(), 0, &box->threadId);
    if (!box->thread) {
        std::string reason = WindowsReason();
        TEventQueue none;
        stack_.CloseNewest(none);
        throw TPlatformError("cannot open a message box: " + reason);
    }
    boxes_.push_back(std::move(box));
}

void TWin32Boxes::CloseNewest(TEventQueue& out) {
    if (boxes_.empty()) return;
    std::unique_ptr<Box> box = std::move(boxes_.back());
    boxes_.pop_back();
    End(*box);
    stack_.CloseNewest(out);
}

DWORD WINAPI TWin32Boxes::Show(void* param) {
    auto* box = static_cast<Box*>(param);
    // Caption and text, one OK button, no icon.
    MessageBoxW(box->owner, box->text.c_str(), box->caption.c_str(), MB_OK | MB_SETFOREGROUND);
    if (box->notify) PostMessageW(box->notify, kBoxClosed, WPARAM(box->number), 0);
    else PostThreadMessageW(box->notifyThread, kBoxClosed, WPARAM(box->number), 0);
    return 0;
}

// Waits for the box's thread, pressing OK for the player if the box is
// still open. The box sends the game's window messages as it goes
// (disabling and enabling it): those are answered meanwhile.
void TWin32Boxes::End(Box& box) {
    while (WaitForSingleObject(box.thread, 0) == WAIT_TIMEOUT) {
        EnumThreadWindows(box.threadId, PressOk, 0);
        MsgWaitForMultipleObjectsEx(1, &box.thread, 20, QS_SENDMESSAGE, 0);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(box.thread);
}
