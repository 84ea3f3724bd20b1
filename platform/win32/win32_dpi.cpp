/*
 * Sizes and densities come from user32's per-density calls where the running Windows has them, and
 * from the system-wide ones elsewhere. DpiCalls looks the calls up once, and each function tests
 * its own pointer before falling back. SceneScale measures through OuterSize, so a scale is judged
 * with its frame included.
 */
#include "win32_dpi.h"

#include "window_place.h"

namespace {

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
            // user32 is loaded already, so this handle adds no reference and needs no FreeLibrary.
            HMODULE user32 = GetModuleHandleW(L"user32.dll");
            // A name this Windows lacks gives null, which sends the caller to its fallback.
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

}  // namespace

TRect AsRect(const RECT& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

UINT DpiOf(HWND window) {
    // GetDpiForWindow returns 0 for an invalid window; the screen's density is then used.
    if (auto forWindow = DpiCalls::Get().ForWindow)
        if (UINT dpi = forWindow(window)) return dpi;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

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

int SceneScale(int width, int height, UINT dpi, const RECT& usable) {
    return FittingScale(dpi, AsRect(usable), [&](int scale) {
        // The frame is added after scaling: a 320 x 240 scene at scale 2 is measured as a 640 x
        // 480 client area plus one frame.
        SIZE outer = OuterSize(width * scale, height * scale, dpi);
        return TSize{int(outer.cx), int(outer.cy)};
    });
}

RECT UsableArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    // The whole primary screen stands if the work area cannot be read.
    RECT all{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &all, 0);
    return all;
}
