// Kelvaro's entry: the application and its one window.
#include <cstdio>
#include <exception>

#include "jpeg.h"
#include "own_process.h"
#include "sail.h"
#include "title_picture.h"
#include "window_icon.h"

int main() {
    using namespace sail;
    KeepStandardDescriptorsOpen();
    try {
        Trace("start");
        // Where the title picture is decoded on another thread (a browser),
        // it is decoded while the application and its window are built.
        StartDecodingJpeg(TitleJpeg, TitleJpegSize);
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
