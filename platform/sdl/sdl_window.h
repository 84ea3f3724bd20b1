// The game window of the SDL desktop: its creation (size, place, icon,
// scale on a dense screen) and the scene's way to the screen through its
// presenter (sdl_present.h).
#pragma once
#include <SDL.h>

#include <memory>
#include <vector>

#include "form.h"
#include "sdl_present.h"
#include "sdl_video.h"
#include "surface.h"

class TSdlWindow {
public:
    // Creates the window for `form`, fits it to its screen and shows it;
    // throws TPlatformError when it cannot be shown.
    TSdlWindow(const TForm& form, TVideoDriver driver);
    ~TSdlWindow();
    TSdlWindow(const TSdlWindow&) = delete;
    TSdlWindow& operator=(const TSdlWindow&) = delete;

    SDL_Window* Sdl() const { return window_; }
    bool Is(Uint32 windowId) const { return SDL_GetWindowID(window_) == windowId; }
    // Window pixels (what the mouse counts in) per scene pixel, each way.
    int Scale() const { return scale_; }

    // The game window's X window (0 when not on X11), known once its
    // presenter is chosen: SDL's texture framebuffer may put a new X window
    // under the SDL window (the first one is destroyed).
    unsigned long XWindow() const { return xWindow_; }

    // Presenting.
    // Shows the changed parts of the scene, each pixel Scale() x Scale().
    void Present(TSurface& scene, const std::vector<TRect>& changed);
    // Shows the whole window again as it last was (after an expose).
    void ShowAll();
    // After a resize: the window's pixels are new; fills them with `color`
    // and shows the scene at the top-left as it stands, until it is
    // repainted. False when the window has no pixels to show.
    bool Refit(TColor color);
    // Whether showing may take events off the display's connection, where
    // the loop's sleep no longer sees them.
    bool ShowTakesEvents() const { return presenter_->ShowTakesEvents(); }

private:
    void FitToScreen(const TForm& form);
    void PlaceWithinFrame(const TForm& form);
    void ShowIcon(const TIcon& icon);

    SDL_Window* window_ = nullptr;
    std::unique_ptr<TSdlPresenter> presenter_;
    SDL_Surface* sceneView_ = nullptr;  // the scene's pixels as SDL sees them
    unsigned long xWindow_ = 0;
    int scale_ = 1;
};
