// The help boxes of the SDL desktop: small windows of our own with a
// caption, a text and one OK button, painted by the platform's own
// controls. Boxes nest; the newest is on top and closes first. What the
// player does in a box (OK, Return, Space, Escape, the close button, the
// box destroyed from outside) comes back as CloseBox.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "controls.h"
#include "sdl_video.h"

class TSdlBoxes {
public:
    explicit TSdlBoxes(TVideoDriver driver);
    ~TSdlBoxes();

    // Opens a box above `owner` (the game window, or null), centred on its
    // screen, each pixel `scale` x `scale` like the game's. Throws
    // TPlatformError when no window can be opened for it.
    void Open(const std::string& caption, const std::string& text, const TFont& font, SDL_Window* owner, int scale);
    // Closes the newest box; returns the box beneath it, or null.
    SDL_Window* CloseNewest();
    bool Empty() const { return boxes_.empty(); }

    // Whether an event's window is one of the boxes.
    bool Owns(Uint32 windowId) const { return Find(windowId) != nullptr; }
    // Takes a mouse button or window event meant for a box, adding what it
    // means to `out`; false when the event is not for a box.
    bool TranslateMouse(const SDL_MouseButtonEvent& m, TEventQueue& out);
    bool TranslateWindow(const SDL_WindowEvent& w, TEventQueue& out);
    // The newest box's window (null when there is none).
    SDL_Window* NewestWindow() const;
    // The X window of the newest box (0 when not on X11, or no box).
    unsigned long NewestXWindow() const;

private:
    struct Box;
    Box* Find(Uint32 windowId) const;
    SDL_Window* WindowFor(const std::string& caption, SDL_Window* owner, int width, int height);
    static void Paint(Box& box);

    const TVideoDriver driver_;
    std::vector<std::unique_ptr<Box>> boxes_;
};
