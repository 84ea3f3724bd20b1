#include "sdl_present.h"

#include <cstdint>
#include <cstdio>

#include "application.h"
#include "backend.h"
#include "scene_view.h"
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
    X11PixelsPresenter(SDL_Window* window, std::unique_ptr<TX11Picture> picture, TSize scene)
        : window_(window), picture_(std::move(picture)), scene_(scene) {}
    ~X11PixelsPresenter() override {
        picture_.reset();
        if (pixels_) SDL_FreeSurface(pixels_);
    }

    SDL_Surface* Pixels() override {
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        if (pixels_ && width == windowWidth_ && height == windowHeight_) return pixels_;
        if (pixels_) SDL_FreeSurface(pixels_);
        pixels_ = nullptr;
        windowWidth_ = width;
        windowHeight_ = height;
        for (TSize room : RoomsToTry(width, height, scene_.Width, scene_.Height)) {
            pixels_ = SDL_CreateRGBSurfaceWithFormat(0, room.Width, room.Height, 32, SDL_PIXELFORMAT_RGB888);
            if (pixels_) break;
        }
        if (!pixels_) return nullptr;
        origin_ = {(width - pixels_->w) / 2, (height - pixels_->h) / 2};
        bool whole = pixels_->w == width && pixels_->h == height;
        if (!whole && !told_) {
            told_ = true;
            std::fprintf(stderr, "%s: the window's %d x %d pixels need more memory than the game can have; "
                                 "it is shown in the middle %d x %d\n",
                         ProgramName().c_str(), width, height, pixels_->w, pixels_->h);
        }
        return pixels_;
    }

    SDL_Point RoomOrigin() const override { return origin_; }

    void Show(const SDL_Rect* rects, int count) override {
        if (!pixels_) return;
        // Around a room smaller than the window: black, as around the scene.
        if (count == 0) {
            int right = origin_.x + pixels_->w, bottom = origin_.y + pixels_->h;
            const SDL_Rect bands[] = {{0, 0, windowWidth_, origin_.y},
                                      {0, bottom, windowWidth_, windowHeight_ - bottom},
                                      {0, origin_.y, origin_.x, pixels_->h},
                                      {right, origin_.y, windowWidth_ - right, pixels_->h}};
            for (const SDL_Rect& band : bands)
                if (band.w > 0 && band.h > 0) picture_->Black(band);
        }
        picture_->Show(static_cast<const std::uint32_t*>(pixels_->pixels), pixels_->w, pixels_->h, pixels_->pitch,
                       origin_.x, origin_.y, rects, count);
    }

    bool ShowTakesEvents() const override { return false; }

private:
    SDL_Window* window_;
    std::unique_ptr<TX11Picture> picture_;
    const TSize scene_;  // the smallest room worth asking for
    SDL_Surface* pixels_ = nullptr;  // the picture shows from these
    int windowWidth_ = 0, windowHeight_ = 0;  // what pixels_ was made for
    SDL_Point origin_{0, 0};  // pixels_' top-left in the window
    bool told_ = false;  // the player has been told the window is shown smaller
};

}  // namespace

std::unique_ptr<TSdlPresenter> MakePresenter(SDL_Window* window, TVideoDriver driver, TSize scene) {
    Uint32 format = SDL_GetWindowPixelFormat(window);
    bool x11 = driver == TVideoDriver::X11;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, x11 && format != SDL_PIXELFORMAT_UNKNOWN ? "0" : "1");
    std::unique_ptr<TSdlPresenter> presenter;
    if (x11 && format == SDL_PIXELFORMAT_RGB888)
        if (auto picture = MakeX11Picture(window))
            presenter = std::make_unique<X11PixelsPresenter>(window, std::move(picture), scene);
    if (!presenter) presenter = std::make_unique<SdlSurfacePresenter>(window);
    if (!presenter->Pixels())
        throw TPlatformError("cannot show the game in its window: " +
                             SdlReason("the display's pixel format is not supported"));
    return presenter;
}
