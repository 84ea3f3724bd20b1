/*
 * Chooses a whole-number scale for the window and keeps its corner on the usable area.
 */
#include "window_place.h"

#include <algorithm>

// The scale steps up at three quarters: 168 dpi gives 1.75 + 0.25 = 2, 144 dpi gives 1.75, cut to
// 1.
int DensityScale(double dpi) { return std::clamp(int(dpi / 96 + 0.25), 1, 16); }

int FittingScale(double dpi, const TRect& usable, const std::function<TSize(int scale)>& outer) {
    for (int scale = DensityScale(dpi); scale > 1; --scale) {
        TSize size = outer(scale);
        if (size.Width <= usable.Right - usable.Left && size.Height <= usable.Bottom - usable.Top) return scale;
    }
    return 1;
}

void KeepOnArea(int& x, int& y, TSize outer, const TRect& usable) {
    // The outer max wins, so a window wider than the area starts at its left edge.
    x = std::max(usable.Left, std::min(x, usable.Right - outer.Width));
    y = std::max(usable.Top, std::min(y, usable.Bottom - outer.Height));
}
