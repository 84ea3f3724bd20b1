/*
 * Keeps a picture's pixels in one array, row after row, beside a short list of the boxes that have
 * changed. FillSpan writes pixels without recording anything, so MarkChanged has to be told of the
 * area separately; TakeChanges hands the list over and leaves it empty.
 */
#include "surface.h"

#include <algorithm>

TRect TRect::Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom)};
    if (r.Empty()) return {};
    return r;
}

TRect TRect::Union(const TRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
            std::max(Bottom, o.Bottom)};
}

TSurface::TSurface(int width, int height, TColor fill)
    : width_(width), height_(height), pixels_(std::size_t(width) * height, fill) {
    MarkChanged(Bounds());
}

void TSurface::FillSpan(int y, int x0, int x1, TColor color) {
    std::fill(Row(y) + x0, Row(y) + x1, color);
}

void AddChangedRect(std::vector<TRect>& rects, const TRect& r, std::size_t most) {
    if (r.Empty()) return;
    for (const TRect& old : rects)
        if (old.Intersect(r) == r) return;
    if (rects.size() < most) {
        rects.push_back(r);
        return;
    }
    // With `most` at 16, a seventeenth box that none of the others covers leaves a single box
    // around all seventeen.
    TRect all = r;
    for (const TRect& old : rects) all = all.Union(old);
    rects.assign(1, all);
}

void TSurface::MarkChanged(const TRect& r) { AddChangedRect(changed_, r.Intersect(Bounds()), kMaxChangedRects); }

std::vector<TRect> TSurface::TakeChanges() {
    std::vector<TRect> out;
    out.swap(changed_);
    return out;
}
