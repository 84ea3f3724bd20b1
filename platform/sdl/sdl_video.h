// SDL's video below the desktop backend: opening the display, which of
// SDL's drivers shows the windows, and SDL's reasons in plain words.
#pragma once
#include <string>

struct SDL_Window;

// The display driver SDL runs on, worked out once when the display opens.
// X11 (also XWayland): windows go where they are placed, the loop can sleep
// on the X connection, the game window's pixels can go through Xlib.
enum class TVideoDriver { X11, Other };

// Sets SDL's hints, then opens the display on SDL's driver `driver`;
// throws TPlatformError when it cannot be reached.
TVideoDriver OpenDisplay(const std::string& driver);

// SDL's last error, or `otherwise` when SDL leaves none or a garbled one.
std::string SdlReason(const std::string& otherwise = "unknown reason");

// Brings `window` to the front with the keyboard, also where no window
// manager hands the focus on (X11).
void RaiseWithKeyboard(SDL_Window* window, TVideoDriver driver);
