/*
 * Picks the way a window's pixels reach the screen and carries it out. MakePresenter settles the
 * pixel format and SDL's acceleration hint before the first Pixels() call, then takes our own
 * buffer sent through Xlib where it can, and SDL's window surface otherwise. The caller draws into
 * Pixels() and then calls Show.
 */
#include "sdl_present.h"

#include <cstdint>

#include "backend.h"
#include "x11/x11.h"

namespace {

// SDL's own: the window's surface, sent with SDL_UpdateWindowSurface.
class SdlSurfacePresenter : public TSdlPresenter {
public:
    explicit SdlSurfacePresenter(SDL_Window* window) : window_(window) {}

    SDL_Surface* Pixels() override { return SDL_GetWindowSurface(window_); }

    void Show(const SDL_Rect* rects, int count) override {
        if (count == 0) SDL_UpdateWindowSurface(window_);
        else SDL_UpdateWindowSurfaceRects(window_, rects, count);
    }

    // SDL waits for the server's answer and may take events off the
    // connection meanwhile.
    bool ShowTakesEvents() const override { return true; }

private:
    SDL_Window* window_;
};

// Our own copy of the window's pixels, sent through Xlib on plain X11
// (TX11Picture) without waiting for the display.
class X11PixelsPresenter : public TSdlPresenter {
public:
    X11PixelsPresenter(SDL_Window* window, std::unique_ptr<TX11Picture> picture)
        : window_(window), picture_(std::move(picture)) {}
    ~X11PixelsPresenter() override {
        // Left to the member's own destruction, the picture would outlive the pixels it shows
        // from.
        picture_.reset();
        if (pixels_) SDL_FreeSurface(pixels_);
    }

    SDL_Surface* Pixels() override {
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        // A change of size frees the old surface, so a pointer from an earlier call must not be
        // kept. If the new one cannot be made, pixels_ is null and the next call tries again.
        if (!pixels_ || pixels_->w != width || pixels_->h != height) {
            if (pixels_) SDL_FreeSurface(pixels_);
            pixels_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        }
        return pixels_;
    }

    void Show(const SDL_Rect* rects, int count) override {
        if (pixels_)
            picture_->Show(static_cast<const std::uint32_t*>(pixels_->pixels), pixels_->w, pixels_->h, pixels_->pitch,
                           rects, count);
    }

    bool ShowTakesEvents() const override { return false; }

private:
    SDL_Window* window_;
    std::unique_ptr<TX11Picture> picture_;
    SDL_Surface* pixels_ = nullptr;  // the picture shows from these
};

}  // namespace

std::unique_ptr<TSdlPresenter> MakePresenter(SDL_Window* window, TVideoDriver driver) {
    Uint32 format = SDL_GetWindowPixelFormat(window);
    bool x11 = driver == TVideoDriver::X11;
    // SDL looks at this hint when it first makes the window's surface, so it must be set before
    // Pixels() is called below.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, x11 && format != SDL_PIXELFORMAT_UNKNOWN ? "0" : "1");
    std::unique_ptr<TSdlPresenter> presenter;
    // Without a picture, presenter stays null and SDL's own way is taken below.
    if (x11 && format == SDL_PIXELFORMAT_RGB888)
        if (auto picture = MakeX11Picture(window))
            presenter = std::make_unique<X11PixelsPresenter>(window, std::move(picture));
    if (!presenter) presenter = std::make_unique<SdlSurfacePresenter>(window);
    // Asking once here makes a window without pixels fail at creation, not at its first frame.
    if (!presenter->Pixels())
        throw TPlatformError("cannot show the game in its window: " +
                             SdlReason("the display's pixel format is not supported"));
    return presenter;
}
