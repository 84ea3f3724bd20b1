// probe: looks at the game's windows from another process, as Windows
// itself sees them, for the checks under wine (tests/wine/window_check.py).
//   probe window   the game's window: class, caption, outer rectangle, client size, whether it has
//                  its frame, is maximised, is the foreground window (the one keys go to)
//   probe box      the message boxes open now: caption, text, buttons, icon, OK's place, the X
//                  window that wine shows it in
//   probe threads  the priorities of the game's threads
//   probe move     starts moving the game's window from the keyboard, as its
//                  system menu's Move does: Windows' own loop runs until Escape
//   probe moving   whether that loop runs now
//   probe maximise, probe restore   as the window's maximise and restore buttons do
//   probe close    asks the game's window to close (WM_CLOSE), even while a box disables it
//   probe dpi N    tells the game's window it is now on a monitor of N dpi (WM_DPICHANGED),
//                  as Windows does when it is dragged there
//   probe version EXE   the exe's version resource
//   probe icons EXE     the sizes in the exe's first icon group
//   probe manifest EXE  the exe's manifest, as it is
// Prints key=value lines in UTF-8. The probe sees physical pixels, as the
// game does, whatever the density.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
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

// Physical pixels, as the game (per monitor aware) sees them, not those
// Windows makes up for programs that know nothing of densities.
void SeePhysicalPixels() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!set || !set(reinterpret_cast<HANDLE>(-4))) SetProcessDPIAware();  // -4: per monitor v2
}

template <class F>
F User32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The game window's density, and how it was made to know of densities:
// 0 unaware, 1 the system's, 2 per monitor.
void ShowDensity(HWND w) {
    auto forWindow = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    auto contextOf = User32<HANDLE(WINAPI*)(HWND)>("GetWindowDpiAwarenessContext");
    auto awarenessOf = User32<int(WINAPI*)(HANDLE)>("GetAwarenessFromDpiAwarenessContext");
    if (forWindow) std::printf("dpi=%u\n", forWindow(w));
    if (contextOf && awarenessOf) std::printf("awareness=%d\n", awarenessOf(contextOf(w)));
}

// WM_DPICHANGED points at the suggested outer rectangle: it must lie in
// the game's own memory.
int SendDensity(UINT dpi) {
    HWND w = FindWindowW(L"TForm1", nullptr);
    DWORD pid = 0;
    if (!w || !GetWindowThreadProcessId(w, &pid)) return 1;
    HANDLE game = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!game) return 1;
    RECT outer;
    GetWindowRect(w, &outer);
    void* there = VirtualAllocEx(game, nullptr, sizeof outer, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    int status = 1;
    if (there && WriteProcessMemory(game, there, &outer, sizeof outer, nullptr)) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(there), SMTO_BLOCK,
                                5000, &result))
            status = 0;
    }
    if (there) VirtualFreeEx(game, there, 0, MEM_RELEASE);
    CloseHandle(game);
    return status;
}

// Resource 1 of `type` in the exe, as bytes; empty when it has none.
std::string ExeResource(const char* exe, WORD type) {
    std::wstring path(exe, exe + std::strlen(exe));
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(type)) : nullptr;
    if (!found) return {};
    return std::string(static_cast<const char*>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
}

int ShowVersion(const char* exe) {
    std::string block = ExeResource(exe, 16);  // RT_VERSION
    if (block.empty()) {
        std::printf("version=none\n");
        return 1;
    }
    block.resize(block.size() * 2);  // VerQueryValue may write into a copy's second half
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("fixed=%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                                L"LegalCopyright", L"CompanyName", L"OriginalFilename"}) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) && value)
            std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
    return 0;
}

#pragma pack(push, 2)
struct GroupEntry {  // one picture of an icon group, as resources keep it
    BYTE width, height, colors, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

int ShowIcons(const char* exe) {
    std::string found = ExeResource(exe, 14);  // RT_GROUP_ICON
    if (found.empty()) {
        std::printf("icons=none\n");
        return 1;
    }
    auto* group = reinterpret_cast<const BYTE*>(found.data());
    WORD count = *reinterpret_cast<const WORD*>(group + 4);
    std::string sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const GroupEntry*>(group + 6 + i * sizeof(GroupEntry));
        if (!sizes.empty()) sizes += ',';
        sizes += std::to_string(entry->width ? entry->width : 256);
    }
    std::printf("icons=%s\n", sizes.c_str());
    return 0;
}

int ShowManifest(const char* exe) {
    std::string manifest = ExeResource(exe, 24);  // RT_MANIFEST
    std::fwrite(manifest.data(), 1, manifest.size(), stdout);
    return manifest.empty() ? 1 : 0;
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
    std::printf("frame=%d\nmaximised=%d\nforeground=%d\n",
                (GetWindowLongW(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION ? 1 : 0, IsZoomed(w) ? 1 : 0,
                GetForegroundWindow() == w ? 1 : 0);
    ShowDensity(w);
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
        // Wine's own note on the window: the X window that shows it, 0 while there is none.
        auto shown = reinterpret_cast<UINT_PTR>(GetPropW(box, L"__wine_x11_whole_window"));
        std::printf("x_window=%llu\n", static_cast<unsigned long long>(shown));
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
    SeePhysicalPixels();
    if (argc == 3 && std::strcmp(argv[1], "dpi") == 0) return SendDensity(UINT(std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "version") == 0) return ShowVersion(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "icons") == 0) return ShowIcons(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "manifest") == 0) return ShowManifest(argv[2]);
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
    if (argc == 2 && (std::strcmp(argv[1], "maximise") == 0 || std::strcmp(argv[1], "restore") == 0)) {
        HWND w = FindWindowW(L"TForm1", nullptr);
        WPARAM command = std::strcmp(argv[1], "maximise") == 0 ? SC_MAXIMIZE : SC_RESTORE;
        return w && PostMessageW(w, WM_SYSCOMMAND, command, 0) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "close") == 0) {
        HWND w = FindWindowW(L"TForm1", nullptr);
        return w && PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: probe window|box|threads|move|moving|maximise|restore|close|dpi N|version EXE|icons EXE|manifest EXE\n");
    return 2;
}
