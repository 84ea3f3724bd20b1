// <windows.h> without the macros that clash with the platform's own names
// (RGB, DrawText, MessageBox): include this first in the Windows files.
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef RGB
#undef DrawText
#undef MessageBox

#include <string>

// Text as Windows takes it: UTF-16 from the game's UTF-8.
inline std::wstring Utf16(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// Why the last call failed, in Windows' own words ("error N" when it has none).
std::string WindowsReason();
