// The scene's controls: shapes, labels, a picture and a push button. Each
// paints itself onto its form's surface; changing one repaints what it
// covered and what it covers now.
#pragma once
#include <functional>
#include <string>

#include "canvas.h"
#include "jpeg.h"
#include "text.h"

class TForm;

class TControl {
public:
    virtual ~TControl() = default;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Visible() const { return visible_; }
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }

    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetBounds(int left, int top, int width, int height);
    void SetVisible(bool visible);

    virtual void Paint(TCanvas& canvas) = 0;

protected:
    void Changed(const TRect& before);  // repaint the old and the new place

    TForm* parent_ = nullptr;
    friend class TForm;

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
};

enum TShapeType { stRectangle, stCircle };

class TShape : public TControl {
public:
    TShapeType Shape = stRectangle;
    TBrush Brush;  // white, solid
    TPen Pen;      // black
    void Paint(TCanvas& canvas) override;
};

// An opaque box of its colour with the caption in its font, sized to fit.
class TLabel : public TControl {
public:
    TColor Color = clBtnFace;
    TFont Font;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void Paint(TCanvas& canvas) override;

private:
    std::string caption_;
};

// A picture drawn at its natural size from the control's top-left corner.
class TImage : public TControl {
public:
    TPicture Picture;
    void Paint(TCanvas& canvas) override;
};

// The classic three-dimensional edge of buttons and dialog boxes.
void PaintEdge(TCanvas& canvas, const TRect& r, bool sunken);

// A push button with the usual raised look. It is a window of its own: it
// lies above every other control and direct painting never covers it.
class TButton : public TControl {
public:
    std::string Caption;
    TFont Font;
    std::function<void()> OnClick;

    bool Focused() const { return focused_; }
    bool Pressed() const { return pressed_; }
    void SetFocused(bool focused);
    void SetPressed(bool pressed);
    void Click();
    void Paint(TCanvas& canvas) override;

private:
    bool focused_ = false;
    bool pressed_ = false;
};
