// probe: looks at the game's windows from another process, as Windows
// itself sees them, for the checks under wine (tests/wine/window_check.py).
//   probe window   the game's window: class, caption, outer rectangle, client size
//   probe box      the message boxes open now: caption, text, buttons, icon, OK's place
//   probe threads  the priorities of the game's threads
//   probe move     starts moving the game's window from the keyboard, as its
//                  system menu's Move does: Windows' own loop runs until Escape
//   probe moving   whether that loop runs now
//   probe close    asks the game's window to close (WM_CLOSE), even while a box disables it
// Prints key=value lines in UTF-8.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND w) {
    wchar_t text[512] = {};
    GetWindowTextW(w, text, 512);
    return text;
}

std::wstring ClassOf(HWND w) {
    wchar_t name[128] = {};
    GetClassNameW(w, name, 128);
    return name;
}

int ShowWindowInfo() {
    HWND w = FindWindowW(L"TForm1", nullptr);
    if (!w) {
        std::printf("windows=0\n");
        return 1;
    }
    RECT outer, client;
    GetWindowRect(w, &outer);
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    std::printf("windows=1\nclass=%s\ncaption=%s\n", Utf8(ClassOf(w)).c_str(), Utf8(TextOf(w)).c_str());
    std::printf("outer=%ld,%ld\nclient=%ld,%ld\nclient_origin=%ld,%ld\nenabled=%d\n", outer.left, outer.top,
                client.right, client.bottom, origin.x, origin.y, IsWindowEnabled(w) ? 1 : 0);
    return 0;
}

struct BoxParts {
    std::wstring text;
    std::vector<std::wstring> buttons;
    POINT ok{-1, -1};
    bool icon = false;
};

BOOL CALLBACK CollectPart(HWND w, LPARAM param) {
    auto* parts = reinterpret_cast<BoxParts*>(param);
    if (!IsWindowVisible(w)) return TRUE;
    std::wstring kind = ClassOf(w);
    LONG style = GetWindowLongW(w, GWL_STYLE);
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
        // The box's icon place is there even without an icon; it counts if it holds one.
        if ((style & SS_TYPEMASK) == SS_ICON) parts->icon = parts->icon || SendMessageW(w, STM_GETICON, 0, 0) != 0;
        else if (!TextOf(w).empty()) parts->text = TextOf(w);
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
        std::wstring caption = TextOf(w);
        parts->buttons.push_back(caption);
        if (caption == L"OK") {
            RECT r;
            GetWindowRect(w, &r);
            parts->ok = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
    }
    return TRUE;
}

BOOL CALLBACK CollectBox(HWND w, LPARAM param) {
    if (IsWindowVisible(w) && ClassOf(w) == L"#32770") reinterpret_cast<std::vector<HWND>*>(param)->push_back(w);
    return TRUE;
}

int ShowBoxes() {
    std::vector<HWND> boxes;
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&boxes));
    std::printf("boxes=%zu\n", boxes.size());
    for (HWND box : boxes) {
        BoxParts parts;
        EnumChildWindows(box, CollectPart, reinterpret_cast<LPARAM>(&parts));
        std::string buttons;
        for (const auto& b : parts.buttons) {
            if (!buttons.empty()) buttons += ',';
            buttons += Utf8(b);
        }
        std::printf("caption=%s\ntext=%s\nbuttons=%s\nicon=%s\nok=%ld,%ld\n", Utf8(TextOf(box)).c_str(),
                    Utf8(parts.text).c_str(), buttons.c_str(), parts.icon ? "yes" : "no", parts.ok.x, parts.ok.y);
    }
    return 0;
}

int ShowThreads() {
    HWND w = FindWindowW(L"TForm1", nullptr);
    DWORD pid = 0;
    if (!w || !GetWindowThreadProcessId(w, &pid)) {
        std::printf("windows=0\n");
        return 1;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    std::string priorities;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (!priorities.empty()) priorities += ',';
        priorities += std::to_string(GetThreadPriority(thread));
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    std::printf("priorities=%s\n", priorities.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "window") == 0) return ShowWindowInfo();
    if (argc == 2 && std::strcmp(argv[1], "box") == 0) return ShowBoxes();
    if (argc == 2 && std::strcmp(argv[1], "threads") == 0) return ShowThreads();
    if (argc == 2 && std::strcmp(argv[1], "move") == 0) {
        HWND w = FindWindowW(L"TForm1", nullptr);
        return w && PostMessageW(w, WM_SYSCOMMAND, SC_MOVE, 0) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "moving") == 0) {
        HWND w = FindWindowW(L"TForm1", nullptr);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        bool moving = w && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) &&
                      (info.flags & GUI_INMOVESIZE);
        std::printf("moving=%d\n", moving ? 1 : 0);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "close") == 0) {
        HWND w = FindWindowW(L"TForm1", nullptr);
        return w && PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: probe window|box|threads|move|moving|close\n");
    return 2;
}
