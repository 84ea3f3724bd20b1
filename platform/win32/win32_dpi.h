// The window at its monitor's density: the density itself, the frame
// Windows draws at it, the monitor's usable area, and the scene's scale
// there (by the rule of window_place.h). What newer Windows offers per
// monitor is looked up at run time, so the exe still starts on Windows 7,
// where the one density of the whole system is all there is.
#pragma once
#include "win32.h"

#include "surface.h"

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

// The density the window is shown at: its monitor's, or the system's.
UINT DpiOf(HWND window);
// The outer size of a window whose client area is width x height, with the
// frame Windows draws at this density.
SIZE OuterSize(int width, int height, UINT dpi);
// A system metric (an icon's size) at this density.
int MetricAt(int metric, UINT dpi);
// The scene is shown by the largest whole number the density asks for (a
// density of about twice 96 dpi: each scene pixel a crisp 2 x 2 block)
// that still fits the monitor's usable area with the frame.
int SceneScale(int width, int height, UINT dpi, const RECT& usable);
// The monitor's area that windows may take (without the taskbar).
RECT UsableArea(HMONITOR monitor);
TRect AsRect(const RECT& r);
