/*
 * Turns the calling thread's last error into UTF-8 text from the system's messages, or into its
 * number when there is no text.
 */
#include "win32.h"

std::string WindowsReason() {
    wchar_t* text = nullptr;
    // Read before the calls below, which may set the last error themselves.
    DWORD code = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = "error " + std::to_string(code);
    if (text) {
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        // n counts the terminating null: a five-byte message gives n = 6 and a string of 5.
        std::string reason(std::size_t(n > 0 ? n - 1 : 0), '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, reason.data(), n, nullptr, nullptr);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
            reason.pop_back();
        if (!reason.empty()) out = reason;
        LocalFree(text);
    }
    return out;
}
