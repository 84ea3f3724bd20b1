// The game window of the SDL desktop: its creation (size, place, icon,
// scale on a dense screen) and the scene's way to the screen through its
// presenter (sdl_present.h).
#pragma once
#include <SDL.h>

#include <memory>
#include <optional>
#include <vector>

#include "form.h"
#include "fullscreen_toggle.h"
#include "scene_view.h"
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
    // Window pixels per scene pixel, each way, as the window was first
    // fitted to its screen's density (the help boxes are drawn as large).
    int Scale() const { return scale_; }

    // The game window's X window (0 when not on X11), known once its
    // presenter is chosen: SDL's texture framebuffer may put a new X window
    // under the SDL window (the first one is destroyed).
    unsigned long XWindow() const { return xWindow_; }

    // Presenting: the scene fills the window's pixels as the core's view
    // fits it (scene_view.h: crisp blocks or smooth, centred, black around).
    // Shows the changed parts of the scene.
    void Present(TSurface& scene, const std::vector<TRect>& changed);
    // Shows the whole window again as it last was (after an expose).
    void ShowAll();
    // After a resize: the window's pixels are new; shows the scene in them
    // as it stands, until it is repainted. False when the window has no
    // pixels to show.
    bool Refit();
    // The scene pixel under a window point (the mouse's), or nowhere.
    TScenePoint ToScene(int x, int y) const;

    // A fullscreen press: into fullscreen through the window manager, or
    // back to the window's own size and place. Presses faster than the
    // window manager answers are coalesced (fullscreen_toggle.h).
    void ToggleFullscreen(TMicros now);
    // The window manager says the window is, or is not, fullscreen now.
    void FullscreenShown(bool fullscreen, TMicros now);
    // When a fullscreen request unanswered so far is to be asked anew
    // (kNever: none), and asking it then.
    TMicros FullscreenRetryAt() const { return fullscreen_.RetryAt(); }
    void RetryFullscreenIfDue(TMicros now);
    // Whether showing may take events off the display's connection, where
    // the loop's sleep no longer sees them.
    bool ShowTakesEvents() const { return presenter_->ShowTakesEvents(); }

private:
    void FitToScreen(const TForm& form);
    void PlaceWithinFrame(const TForm& form);
    void ShowIcon(const TIcon& icon);
    void PaintRoom(const std::vector<TRect>& rects, SDL_Surface* target);

    void AskFullscreen(std::optional<bool> fullscreen);

    SDL_Window* window_ = nullptr;
    std::unique_ptr<TSdlPresenter> presenter_;
    TFullscreenToggle fullscreen_;
    TSceneView view_;
    const TSurface* scene_ = nullptr;  // the form's, once presented
    SDL_Surface* staging_ = nullptr;  // where the window's pixels are not 0x00RRGGBB
    unsigned long xWindow_ = 0;
    int scale_ = 1;
};
