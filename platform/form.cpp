/*
 * Keeps a window's picture in step with its controls and turns input into handler calls and button
 * clicks. Controls and buttons sit in two lists of plain pointers, and painting goes through the
 * first list and then the second, so buttons end up on top. A changed control comes back through
 * ControlChanged, which repaints its old and new place. Keys reach the form's own handler before a
 * button is looked up.
 */
#include "form.h"

TForm::TForm(int clientWidth, int clientHeight)
    : surface_(clientWidth, clientHeight, clBtnFace), Canvas(surface_), paint_(surface_) {}

// The form stores only the address, so the control must stay alive as long as the form may paint
// it.
void TForm::InsertControl(TControl& control) {
    control.parent_ = this;
    controls_.push_back(&control);
    Repaint(control.BoundsRect());
}

void TForm::InsertButton(TButton& button) {
    button.parent_ = this;
    // Copied once here: a later change of the form's Font does not reach the button.
    button.Font = Font;
    buttons_.push_back(&button);
    UpdateCanvasHole();
    Repaint(button.BoundsRect());
}

void TForm::RepaintAll() { Repaint(surface_.Bounds()); }

void TForm::Repaint(const TRect& area) {
    paint_.SetClip(area);
    paint_.Brush.Color = Color;
    paint_.FillRect(area);
    for (TControl* c : controls_)
        if (c->Visible() && !c->BoundsRect().Intersect(paint_.Clip()).Empty()) c->Paint(paint_);
    for (TButton* b : buttons_)
        if (b->Visible() && !b->BoundsRect().Intersect(paint_.Clip()).Empty()) b->Paint(paint_);
}

void TForm::ControlChanged(TControl& control, const TRect& before) {
    if (auto* button = dynamic_cast<TButton*>(&control)) {
        // A hidden button gives up the focus, so showing it again does not bring the focus back.
        if (!button->Visible()) button->SetFocused(false);
        UpdateCanvasHole();
    }
    Repaint(before);
    Repaint(control.BoundsRect());
}

void TForm::UpdateCanvasHole() {
    // Buttons are windows of their own: direct painting goes around them.
    // The canvas keeps one hole: the last visible button's.
    TRect hole;
    for (TButton* b : buttons_)
        if (b->Visible()) hole = b->BoundsRect();
    Canvas.SetClip(surface_.Bounds(), hole);
}

void TForm::KeyChar(char key) {
    // Key preview: the window sees every character first, and passes it on
    // unchanged; buttons do nothing with characters.
    char seen = key;
    if (KeyPreview) FormKeyPress(seen);
}

void TForm::ReturnKey() {
    KeyChar('\r');
    // Looked up after the handler has run, so a button it has just hidden is not clicked.
    if (TButton* b = FocusedButton()) b->Click();
}

void TForm::SpaceReleased() {
    if (TButton* b = FocusedButton()) b->Click();
}

void TForm::TabKey() {
    KeyChar('\t');
    for (TButton* b : buttons_)
        if (b->Visible()) {
            b->SetFocused(true);
            return;
        }
}

void TForm::PressButton() {
    KeyChar('\0');  // the key press may show the button (the window's key preview)
    for (TButton* b : buttons_)
        if (b->Visible()) {
            b->Click();
            return;
        }
}

TButton* TForm::ButtonAt(int x, int y) {
    for (TButton* b : buttons_)
        if (b->Visible() && b->BoundsRect().Contains(x, y)) return b;
    return nullptr;
}

TButton* TForm::FocusedButton() {
    for (TButton* b : buttons_)
        if (b->Visible() && b->Focused()) return b;
    return nullptr;
}

void TForm::MouseDown(int x, int y) {
    if (TButton* b = ButtonAt(x, y)) {
        b->SetFocused(true);
        b->SetPressed(true);
    }
}

void TForm::MouseUp(int x, int y) {
    for (TButton* b : buttons_) {
        if (!b->Pressed()) continue;
        // Released wherever the mouse is, but clicked only if it is still over the button:
        // pressing, dragging off and letting go does nothing more.
        b->SetPressed(false);
        if (b->Visible() && b->BoundsRect().Contains(x, y)) b->Click();
    }
}

// Hidden labels are included too.
std::vector<const TLabel*> TForm::Labels() const {
    std::vector<const TLabel*> labels;
    for (const TControl* c : controls_)
        if (auto* label = dynamic_cast<const TLabel*>(c)) labels.push_back(label);
    return labels;
}
