// A help box's face, the same on every desktop that draws its own boxes:
// the text centred above one OK button, on the button face colour, wide
// enough for the caption in a title bar. Painted by the platform's own
// controls into a surface of its own, which the desktop then shows.
#pragma once
#include <string>

#include "controls.h"
#include "surface.h"
#include "text.h"

class TBoxPicture {
public:
    TBoxPicture(const std::string& caption, const std::string& text, const TFont& font);

    TSurface& Surface() { return surface_; }
    int Width() const { return surface_.Width(); }
    int Height() const { return surface_.Height(); }
    // Whether the left button, going down or up at a point of the box (in
    // its own pixels), closes it: let go on OK, as a button clicks.
    bool ClosedByClick(bool down, int x, int y) const { return !down && ok_.BoundsRect().Contains(x, y); }
    // Paints the whole box afresh.
    void Paint();

private:
    std::string text_;
    TFont font_;
    int textX_ = 0, textY_ = 0;
    TButton ok_;
    TSurface surface_;
};
