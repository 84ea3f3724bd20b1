// A 32-bit pixel buffer and the rectangles changed since it was last shown.
#pragma once
#include <cstdint>
#include <vector>

#include "colors.h"

// A box: right column and bottom row lie outside it.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    TRect Intersect(const TRect& o) const;
    TRect Union(const TRect& o) const;  // bounding box; an empty side is ignored
    bool operator==(const TRect&) const = default;
};

struct TSize {
    int Width = 0, Height = 0;
    bool operator==(const TSize&) const = default;
};

// Adds `r` to a short list of rectangles to show again. One already
// covered adds nothing; past `most` they all become one box around them,
// since a few large copies cost less than many small ones.
void AddChangedRect(std::vector<TRect>& rects, const TRect& r, std::size_t most);

class TSurface {
public:
    TSurface(int width, int height, TColor fill = clBlack);

    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect Bounds() const { return {0, 0, width_, height_}; }

    // One pixel: what the tests judge the picture by.
    TColor Pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    const TColor* Row(int y) const { return &pixels_[std::size_t(y) * width_]; }
    TColor* Row(int y) { return &pixels_[std::size_t(y) * width_]; }

    // Fills pixels [x0, x1) of row y; the caller has clipped the span.
    void FillSpan(int y, int x0, int x1, TColor color);
    void MarkChanged(const TRect& r);

    // The changed rectangles, handed over once; a few merged boxes at most.
    bool HasChanges() const { return !changed_.empty(); }
    std::vector<TRect> TakeChanges();

private:
    static constexpr std::size_t kMaxChangedRects = 16;
    int width_, height_;
    std::vector<TColor> pixels_;
    std::vector<TRect> changed_;
};
