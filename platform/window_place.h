// How large a desktop window of the scene opens and where: its scale for
// the display's density, and its place kept on the screen. One rule for
// the SDL desktop and Windows; each asks its own system for the density,
// the frame and the usable area.
#pragma once
#include <functional>

#include "surface.h"

// On a display of about twice the usual density (96 dpi) the scene is
// shown twice as large, each pixel a crisp 2 x 2 block; the game itself
// still paints in its own pixels. The scale the density asks for, 1..16.
int DensityScale(double dpi);

// The largest scale from the density's down to 1 at which the whole
// window, `outer(scale)` with its frame, fits the usable area.
int FittingScale(double dpi, const TRect& usable, const std::function<TSize(int scale)>& outer);

// The window's outer corner where it is asked for, or as near as keeps as
// much of the window as possible on the usable area.
void KeepOnArea(int& x, int& y, TSize outer, const TRect& usable);
