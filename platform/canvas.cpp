#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A pixel belongs to the ellipse inscribed in a w x h box when its centre
// lies inside it. In doubled coordinates relative to the box centre:
// (X/w)^2 + (Y/h)^2 <= 1 with X = 2x + 1 - w, Y = 2y + 1 - h.
bool InEllipse(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    std::int64_t X = 2 * x + 1 - w;
    std::int64_t Y = 2 * y + 1 - h;
    return X * X * h * h + Y * Y * w * w <= w * w * h * h;
}

// The span [x0, x1) of row y (box-relative) inside the ellipse; empty if none.
void EllipseRow(int y, int w, int h, int& x0, int& x1) {
    double Y = (2.0 * y + 1 - h) / h;
    double half = Y * Y >= 1 ? 0 : 0.5 * w * std::sqrt(1 - Y * Y);
    x0 = std::clamp(int(std::floor(w / 2.0 - half)), 0, w - 1);
    // The estimate can be a pixel off either way; the exact test settles it.
    while (x0 > 0 && InEllipse(x0 - 1, y, w, h)) --x0;
    while (x0 < w && !InEllipse(x0, y, w, h)) ++x0;
    x1 = x0 < w ? w - x0 : x0;  // symmetric about the centre; empty if none inside
}

}  // namespace

void TCanvas::SetClip(const TRect& clip, const TRect& hole) {
    clip_ = clip.Intersect(surface_.Bounds());
    hole_ = hole;
}

void TCanvas::Span(int y, int x0, int x1, TColor color) {
    if (y < clip_.Top || y >= clip_.Bottom) return;
    x0 = std::max(x0, clip_.Left);
    x1 = std::min(x1, clip_.Right);
    if (x0 >= x1) return;
    if (!hole_.Empty() && y >= hole_.Top && y < hole_.Bottom) {
        // Paint around the hole: left part, then right part.
        if (x0 < hole_.Left) surface_.FillSpan(y, x0, std::min(x1, hole_.Left), color);
        if (x1 > hole_.Right) surface_.FillSpan(y, std::max(x0, hole_.Right), x1, color);
        return;
    }
    surface_.FillSpan(y, x0, x1, color);
}

void TCanvas::PaintRow(int y, int x0, int x1, int in0, int in1) {
    if (Brush.Style == bsSolid && in0 < in1) {
        Span(y, x0, in0, Pen.Color);
        Span(y, in0, in1, Brush.Color);
        Span(y, in1, x1, Pen.Color);
    } else {
        // Outline only: paint the two ends, and the whole row where it has no inside.
        if (in0 >= in1) {
            Span(y, x0, x1, Pen.Color);
        } else {
            Span(y, x0, in0, Pen.Color);
            Span(y, in1, x1, Pen.Color);
        }
    }
}

void TCanvas::Finish(int left, int top, int right, int bottom) {
    surface_.MarkChanged(TRect{left, top, right, bottom}.Intersect(clip_));
    if (OnPainted) OnPainted();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    for (int y = std::max(top, clip_.Top); y < std::min(bottom, clip_.Bottom); ++y) {
        bool edge = y == top || y == bottom - 1;
        if (edge) PaintRow(y, left, right, 0, 0);
        else PaintRow(y, left, right, left + 1, right - 1);
    }
    Finish(left, top, right, bottom);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return;
    // Row spans, with an empty row above and below the box.
    std::vector<int>& x0 = rowStart_;
    std::vector<int>& x1 = rowEnd_;
    x0.assign(std::size_t(h) + 2, 0);
    x1.assign(std::size_t(h) + 2, 0);
    for (int y = 0; y < h; ++y) EllipseRow(y, w, h, x0[y + 1], x1[y + 1]);
    for (int y = 0; y < h; ++y) {
        int sy = top + y;
        if (sy < clip_.Top || sy >= clip_.Bottom || x0[y + 1] >= x1[y + 1]) continue;
        // Inside pixels have all four neighbours in the figure; the rest is outline.
        int in0 = x0[y + 1] + 1, in1 = x1[y + 1] - 1;
        for (int n : {y, y + 2}) {
            if (x0[n] >= x1[n]) in0 = in1;  // neighbour row empty: all outline
            in0 = std::max(in0, x0[n]);
            in1 = std::min(in1, x1[n]);
        }
        PaintRow(sy, left + x0[y + 1], left + x1[y + 1], left + in0, left + in1);
    }
    Finish(left, top, right, bottom);
}

void TCanvas::FillRect(const TRect& r) {
    if (r.Empty()) return;
    for (int y = std::max(r.Top, clip_.Top); y < std::min(r.Bottom, clip_.Bottom); ++y)
        Span(y, r.Left, r.Right, Brush.Color);
    Finish(r.Left, r.Top, r.Right, r.Bottom);
}
