/*
 * Keeps the controls' bounds and state and draws them through a canvas. A change goes through
 * Changed to the parent form, together with the rectangle the control had before it. Paint methods
 * draw at BoundsRect in the surface's own coordinates; those that narrow the canvas's clip put the
 * saved one back before they return.
 */
#include "controls.h"

#include <algorithm>

#include "form.h"

void TControl::SetBounds(int left, int top, int width, int height) {
    TRect before = BoundsRect();
    left_ = left, top_ = top, width_ = width, height_ = height;
    // The new bounds are stored first, so the form gets the old place as the argument and can read
    // the new one from the control.
    if (BoundsRect() != before) Changed(before);
}

void TControl::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed(BoundsRect());
}

void TControl::Changed(const TRect& before) {
    // Without a parent a change is only stored, and nothing is told to repaint.
    if (parent_) parent_->ControlChanged(*this, before);
}

void TShape::Paint(TCanvas& canvas) {
    canvas.Brush = Brush;
    canvas.Pen = Pen;
    TRect r = BoundsRect();
    if (Shape == stRectangle) {
        canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        return;
    }
    // A circle as wide as the shorter side, centred in the box.
    int d = std::min(Width(), Height());
    // A 50 x 20 box gives d = 20, so the circle starts 15 pixels in from the left and 0 from the
    // top.
    int x = r.Left + (Width() - d) / 2, y = r.Top + (Height() - d) / 2;
    canvas.Ellipse(x, y, x + d, y + d);
}

void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    TTextSize size = MeasureText(Font, caption_);
    TRect before = BoundsRect();
    SetBounds(Left(), Top(), size.Width, size.Height);
    // SetBounds has already reported a change of size, so each call reports exactly once.
    if (BoundsRect() == before) Changed(before);  // same size, new text
}

void TLabel::Paint(TCanvas& canvas) {
    canvas.Brush.Color = Color;
    canvas.FillRect(BoundsRect());
    TRect saved = canvas.Clip();
    canvas.SetClip(saved.Intersect(BoundsRect()));
    DrawText(canvas, Font, Left(), Top(), caption_);
    canvas.SetClip(saved);
}

void TImage::Paint(TCanvas& canvas) {
    TRect area = BoundsRect().Intersect(canvas.Clip());
    // Pixels are copied without further checks, so the area must lie within clip and picture; an
    // empty picture returns before Pixels is indexed.
    area = area.Intersect({Left(), Top(), Left() + Picture.Width, Top() + Picture.Height});
    if (area.Empty()) return;
    TSurface& surface = canvas.Surface();
    for (int y = area.Top; y < area.Bottom; ++y) {
        const TColor* src = &Picture.Pixels[std::size_t(y - Top()) * Picture.Width + (area.Left - Left())];
        std::copy(src, src + (area.Right - area.Left), surface.Row(y) + area.Left);
    }
    // The copy bypasses the canvas's drawing calls, so the changed area is marked here.
    surface.MarkChanged(area);
}

void PaintEdge(TCanvas& canvas, const TRect& r, bool sunken) {
    // Raised: light top and left, dark bottom and right; sunken: the reverse.
    TColor outerLight = sunken ? clBlack : clWhite, outerDark = sunken ? clWhite : clBlack;
    TColor innerDark = sunken ? clBtnFace : clGray;
    auto line = [&](int l, int t, int rr, int b, TColor c) {
        canvas.Brush.Color = c;
        canvas.FillRect({l, t, rr, b});
    };
    line(r.Left, r.Top, r.Right, r.Top + 1, outerLight);
    line(r.Left, r.Top, r.Left + 1, r.Bottom, outerLight);
    // Drawn after the light lines, the dark ones take the top-right and bottom-left corners.
    line(r.Left, r.Bottom - 1, r.Right, r.Bottom, outerDark);
    line(r.Right - 1, r.Top, r.Right, r.Bottom, outerDark);
    line(r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1, innerDark);
    line(r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 1, innerDark);
}

void TButton::SetFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    Changed(BoundsRect());
}

void TButton::SetPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    Changed(BoundsRect());
}

void TButton::Click() {
    if (OnClick) OnClick();
}

void TButton::Paint(TCanvas& canvas) {
    TRect r = BoundsRect();
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(r);
    PaintEdge(canvas, r, pressed_);

    TTextSize size = MeasureText(Font, Caption);
    // A pressed caption moves one pixel right and down: 20 pixels wide in a 75-pixel button, it
    // starts at 28 instead of 27.
    int shift = pressed_ ? 1 : 0;
    int tx = r.Left + (Width() - size.Width) / 2 + shift, ty = r.Top + (Height() - size.Height) / 2 + shift;
    TRect saved = canvas.Clip();
    canvas.SetClip(saved.Intersect(r));
    DrawText(canvas, Font, tx, ty, Caption);
    if (focused_) {
        // The dotted focus frame around the caption.
        TRect f{r.Left + 4, r.Top + 4, r.Right - 4, r.Bottom - 4};
        canvas.Brush.Color = clBlack;
        // Stepping by two leaves a gap between dots; each dot is a FillRect of its own.
        for (int x = f.Left; x < f.Right; x += 2) {
            canvas.FillRect({x, f.Top, x + 1, f.Top + 1});
            canvas.FillRect({x, f.Bottom - 1, x + 1, f.Bottom});
        }
        for (int y = f.Top; y < f.Bottom; y += 2) {
            canvas.FillRect({f.Left, y, f.Left + 1, y + 1});
            canvas.FillRect({f.Right - 1, y, f.Right, y + 1});
        }
    }
    canvas.SetClip(saved);
}
