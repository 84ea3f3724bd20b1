// Help boxes on Windows: Windows' own message box, each shown on a thread
// of its own. MessageBox runs a modal loop until OK is pressed; on the UI
// thread that loop would stop the game's timers and hand-offs, so the UI
// thread goes on with its own loop meanwhile and hears of the box's end
// through a posted message (kBoxClosed).
#pragma once
#include "win32.h"

#include <memory>
#include <string>
#include <vector>

#include "box_stack.h"

constexpr UINT kBoxClosed = WM_APP + 1;  // wParam: the box's number

class TWin32Boxes {
public:
    // Opens a box over `owner`, the game's window, disabled while it is
    // open; its end is posted there, or to the thread `uiThread` when
    // there is no window. Throws TPlatformError when it cannot.
    void Open(const std::string& caption, const std::string& text, HWND owner, DWORD uiThread);
    // The newest goes: if the player has not closed it, it is closed for
    // them (the window is closing under it).
    void CloseNewest(TEventQueue& out);
    // kBoxClosed came for box `number`: the player pressed OK.
    void Closed(int number, TEventQueue& out) { stack_.ClosedByPlayer(number, out); }
    bool Empty() const { return boxes_.empty(); }

private:
    struct Box {
        int number = 0;
        std::wstring caption, text;
        HWND owner = nullptr;    // the game's window: disabled while the box is open
        HWND notify = nullptr;   // told when the box has closed
        DWORD notifyThread = 0;  // told instead when there is no window
        HANDLE thread = nullptr;
        DWORD threadId = 0;
    };
    static DWORD WINAPI Show(void* param);
    static void End(Box& box);

    TBoxStack stack_;
    std::vector<std::unique_ptr<Box>> boxes_;  // the same boxes, the newest last
};
