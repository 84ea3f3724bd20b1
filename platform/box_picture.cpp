#include "box_picture.h"

#include <algorithm>

#include "canvas.h"

namespace {

constexpr int kMargin = 24;      // around the text
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 16, kBottom = 12;

// Wide enough for the text, and for a title bar to show the caption whole
// beside its buttons, also one that centres the caption (libdecor's).
int BoxWidth(const std::string& caption, int textWidth) {
    const TFont titleFace{"Sans", 16, true, clWindowText};
    const int titleButtons = 100;  // close, maximise, minimise and the frame's margins
    int captionWidth = MeasureText(titleFace, caption).Width + 2 * titleButtons;
    return std::max({textWidth + 2 * kMargin, captionWidth, 230});
}

TSurface SurfaceFor(const std::string& caption, TTextSize text) {
    return TSurface(BoxWidth(caption, text.Width), text.Height + kMargin + kButtonGap + kButtonHeight + kBottom,
                    clBtnFace);
}

}  // namespace

TBoxPicture::TBoxPicture(const std::string& caption, const std::string& text, const TFont& font)
    : text_(text), font_(font), surface_(SurfaceFor(caption, MeasureText(font, text))) {
    TTextSize size = MeasureText(font_, text_);
    textX_ = (Width() - size.Width) / 2;
    textY_ = kMargin;
    ok_.Caption = "OK";
    ok_.Font = font_;
    ok_.SetBounds((Width() - kButtonWidth) / 2, Height() - kButtonHeight - kBottom, kButtonWidth, kButtonHeight);
    ok_.SetFocused(true);
    Paint();
}

void TBoxPicture::Paint() {
    TCanvas canvas(surface_);
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(surface_.Bounds());
    PaintEdge(canvas, surface_.Bounds(), false);
    DrawText(canvas, font_, textX_, textY_, text_);
    ok_.Paint(canvas);
}
