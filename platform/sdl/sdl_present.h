// How the game window's pixels reach the screen: one presenter per game
// window, chosen once when the window is created, before its surface is
// first asked for.
//
//   X11, pixels 0x00RRGGBB   our own copy of the window's pixels, sent
//                            through Xlib without waiting for the server
//                            (x11/x11.h, TX11Picture)
//   X11, other visuals       SDL's window surface as plain shared-memory
//                            images, no GPU
//   anywhere else            SDL's texture framebuffer, which converts
//                            (SDL cannot write an X screen of depth 30 or 8)
//
// The help boxes always go SDL's way (sdl_boxes.h): they change rarely.
#pragma once
#include <SDL.h>

#include <memory>

#include "sdl_video.h"
#include "surface.h"

class TSdlPresenter {
public:
    virtual ~TSdlPresenter() = default;
    // The window's pixels as the game last showed them, to draw into (a new
    // size starts blank); null when there are none. Where the whole
    // window's cannot be had, the largest room that can, centred.
    virtual SDL_Surface* Pixels() = 0;
    // Where Pixels()'s top-left lies in the window.
    virtual SDL_Point RoomOrigin() const { return {0, 0}; }
    // Sends these rectangles of Pixels() to the screen, all of them when
    // `count` is 0.
    virtual void Show(const SDL_Rect* rects, int count) = 0;
    // Whether Show may take events off the display's connection (SDL waits
    // for the server's answer), where the loop's sleep no longer sees them.
    virtual bool ShowTakesEvents() const = 0;
};

// The presenter for a newly created `window` that shows a scene of this
// size; throws TPlatformError when its pixels cannot be shown at all.
std::unique_ptr<TSdlPresenter> MakePresenter(SDL_Window* window, TVideoDriver driver, TSize scene);
