// A window with a client area of fixed size: its controls in paint order,
// its push buttons above them, and a canvas for painting straight onto it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "controls.h"

// A square picture for the window's frame, taskbars and window lists.
struct TIcon {
    int Size = 0;                          // pixels each way
    const std::uint32_t* Pixels = nullptr;  // 0xAARRGGBB, row after row
};

class TForm {
    TSurface surface_;  // first: the canvases below paint on it

public:
    TForm(int clientWidth, int clientHeight);
    virtual ~TForm() = default;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // The window's description.
    std::string Caption;
    int Left = 0, Top = 0;  // outer position on the screen
    TColor Color = clBtnFace;
    TFont Font;
    bool KeyPreview = false;
    TIcon Icon;  // none: the application's

    // Direct painting on the window. It is not kept: a repaint of the
    // controls wipes it. Its brush and pen persist between figures.
    TCanvas Canvas;

    int ClientWidth() const { return surface_.Width(); }
    int ClientHeight() const { return surface_.Height(); }
    TSurface& Surface() { return surface_; }

    // Event handlers a game's window overrides.
    virtual void FormCreate() {}
    virtual void FormKeyPress(char& /*Key*/) {}
    virtual void FormClose() {}

    // Building the window: controls in paint order, then buttons.
    void InsertControl(TControl& control);
    void InsertButton(TButton& button);

    // Platform side: painting and input.
    void RepaintAll();
    void Repaint(const TRect& area);
    void ControlChanged(TControl& control, const TRect& before);
    void KeyChar(char key);  // a typed character
    void ReturnKey();        // Return: a character, and a click of the focused button
    void SpaceReleased();    // Space clicks the focused button when it comes up
    void TabKey();           // moves the focus to the next visible button
    void PressButton();      // a key that types nothing, then a click of the first visible button
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    TButton* ButtonAt(int x, int y);
    TButton* FocusedButton();
    // The labels among the controls, in paint order: a system with a
    // screen reader reads their text out as it changes.
    std::vector<const TLabel*> Labels() const;

private:
    void UpdateCanvasHole();

    TCanvas paint_;  // for the controls, so direct painting keeps its colours
    std::vector<TControl*> controls_;
    std::vector<TButton*> buttons_;
};
