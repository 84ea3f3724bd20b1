// Kelvaro's entry: the application and its one window.
#include <cstdio>
#include <exception>

#include "own_process.h"
#include "sail.h"
#include "window_icon.h"

int main() {
    using namespace sail;
    KeepStandardDescriptorsOpen();
    try {
        Trace("start");
        Application.Initialize(MakeDesktopBackend());
        Application.Title = ApplicationTitle;
        Application.Icon = {WindowIconSize, WindowIconPixels};
        Application.CreateForm(Form1);
        Application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvaro: %s\n", e.what());
        Application.Title = ApplicationTitle;  // the box's caption, also when the failure came first
        Application.EndAfterFailure(e.what());
        return 1;
    }
    return 0;
}
