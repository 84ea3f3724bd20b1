// Painting on a surface: rectangles and ellipses in a box, with an outline
// one pixel wide inside the box and a solid or clear fill.
#pragma once
#include <functional>
#include <vector>

#include "surface.h"

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TPen {
    TColor Color = clBlack;
};

class TCanvas {
public:
    explicit TCanvas(TSurface& surface) : surface_(surface), clip_(surface.Bounds()) {}

    TBrush Brush;
    TPen Pen;

    // The box is left, top, right, bottom; the right column and the bottom
    // row lie outside the figure. An empty box paints nothing.
    void Rectangle(int left, int top, int right, int bottom);
    void Ellipse(int left, int top, int right, int bottom);
    void FillRect(const TRect& r);  // brush colour only, no outline

    // Painting stays inside the clip and out of the hole (a child window).
    void SetClip(const TRect& clip, const TRect& hole = {});
    TRect Clip() const { return clip_; }

    // Called after every figure; the window uses it to show long paintings.
    std::function<void()> OnPainted;

    TSurface& Surface() { return surface_; }

private:
    // One row of a figure: its span [x0, x1) and the fill's span inside it.
    void PaintRow(int y, int x0, int x1, int in0, int in1);
    void Span(int y, int x0, int x1, TColor color);
    void Finish(int left, int top, int right, int bottom);

    TSurface& surface_;
    TRect clip_;
    TRect hole_;
    std::vector<int> rowStart_, rowEnd_;  // an ellipse's rows, kept to save allocating each time
};
