// A window of the platform's own for the expose tests: one colour, one
// control, and a mark painted straight onto the window when "p" is typed.
// Nothing on it moves, so what an expose leaves is all there is to see.
// Usage: expose_probe   (on the desktop the environment names, as the game)
#include <cstdio>
#include <exception>

#include "application.h"
#include "form.h"

namespace probe {

class TProbeForm : public TForm {
public:
    TProbeForm() : TForm(400, 300) {
        Caption = "Expose probe";
        KeyPreview = true;
        Block.Brush.Color = clLime;
        Block.SetBounds(100, 100, 200, 100);
        InsertControl(Block);
    }

    // Half over the block, half over the window's own colour.
    void FormKeyPress(char& key) override {
        if (key != 'p') return;
        Canvas.Brush.Color = RGB(255, 0, 255);
        Canvas.Pen.Color = RGB(255, 0, 255);
        Canvas.Rectangle(50, 50, 200, 150);
    }

    TShape Block;
};

TProbeForm* Form = nullptr;

}  // namespace probe

int main() {
    try {
        Application.Initialize(MakeDesktopBackend());
        Application.Title = "Expose probe";
        Application.CreateForm(probe::Form);
        Application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "expose_probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
