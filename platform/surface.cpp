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

void TSurface::MarkChanged(const TRect& r) {
    TRect clipped = r.Intersect(Bounds());
    if (clipped.Empty()) return;
    for (TRect& old : changed_) {
        if (old.Intersect(clipped) == clipped) return;  // already covered
    }
    if (changed_.size() == kMaxChangedRects) {
        // Too many small pieces: one bounding box is cheaper to show.
        TRect all = clipped;
        for (const TRect& old : changed_) all = all.Union(old);
        changed_.assign(1, all);
        return;
    }
    changed_.push_back(clipped);
}

std::vector<TRect> TSurface::TakeChanges() {
    std::vector<TRect> out;
    out.swap(changed_);
    return out;
}
