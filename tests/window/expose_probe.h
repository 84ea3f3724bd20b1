// What the expose probe (expose_probe.cpp) shows, for the tests that look
// at it on X11 and on Wayland.
#pragma once

#include "game_window.h"

namespace window_test {

inline constexpr const char* kProbeCaption = "Expose probe";
inline constexpr int kProbeWidth = 400, kProbeHeight = 300;
inline constexpr Rgb kLime{0, 255, 0}, kMark{255, 0, 255};
// The block, a control: lime, outlined in black, from (100, 100) to (299, 199).
inline constexpr Rect kProbeBlock{100, 100, 200, 100};

// Where the mark painted straight onto the window lies: half over the
// block, half over the window's colour.
inline const std::vector<Expect> kProbeMarked = {
    {60, 60, kMark, "the mark, over the window's colour"},
    {150, 140, kMark, "the mark, over the block"},
};
// The same points, and around them, without the mark.
inline const std::vector<Expect> kProbeClean = {
    {60, 60, kWindowColour, "the window's colour where the mark was"},
    {190, 90, kWindowColour, "the window's colour where the mark was"},
    {150, 140, kLime, "the block where the mark was"},
    {190, 110, kLime, "the block where the mark was"},
    {100, 120, kBlack, "the block's outline where the mark was"},
    {150, 100, kBlack, "the block's outline where the mark was"},
    {250, 150, kLime, "the block"},
    {350, 250, kWindowColour, "the window's colour"},
};

// The probe's client area, origin at (x, y) of `shot`, each of its pixels
// a `scale` x `scale` block there (looked at in the block's middle).
inline Problems ProbeShows(const Screenshot& shot, int x, int y, const std::vector<Expect>& points, int scale = 1) {
    std::vector<Expect> moved = points;
    for (Expect& e : moved) e.x = x + e.x * scale + scale / 2, e.y = y + e.y * scale + scale / 2;
    return Check(shot, moved);
}

}  // namespace window_test
