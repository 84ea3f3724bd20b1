#include "sdl_window.h"

#include <algorithm>

#include "backend.h"
#include "colors.h"
#include "window_place.h"
#include "x11/x11.h"

// ---- Creation ------------------------------------------------------------

// The window shows for the first time whole: at its size and place, with
// its scale, caption and icon. A window shown first and fitted afterwards
// jumps before the player's eyes, and a taskbar may catch it without its icon.
TSdlWindow::TSdlWindow(const TForm& form, TVideoDriver driver) {
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow(form.Caption.c_str(), form.Left, form.Top, form.ClientWidth(), form.ClientHeight(),
                               flags | SDL_WINDOW_HIDDEN);
    if (!window_) throw TPlatformError("cannot open a window: " + SdlReason());
    try {
        presenter_ = MakePresenter(window_, driver);
    } catch (...) {
        SDL_DestroyWindow(window_);
        throw;
    }
    xWindow_ = X11WindowOf(window_);
    ShowIcon(form.Icon);
    FitToScreen(form);
    SDL_ShowWindow(window_);
    PlaceWithinFrame(form);
}

TSdlWindow::~TSdlWindow() {
    if (sceneView_) SDL_FreeSurface(sceneView_);
    presenter_.reset();
    SDL_DestroyWindow(window_);
}

namespace {

// The window manager's frame around the client area; all 0 while it is
// unknown (before the window is first shown) or there is none.
struct TFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

TFrame FrameOf(SDL_Window* window) {
    TFrame f;
    if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0) f = {};
    return f;
}

TRect UsableArea(SDL_Window* window) {
    SDL_Rect usable{0, 0, 0, 0};
    int screen = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (SDL_GetDisplayUsableBounds(screen, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        SDL_GetDisplayBounds(screen, &usable);
    return {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
}

}  // namespace

// On a display of about twice the usual density (96 dpi) the scene is
// shown twice as large, each pixel a crisp 2 x 2 block; the game itself
// still paints in its own pixels. The scale is the largest the density
// asks for that still fits the screen's usable area with the frame, as
// far as the frame is known before the window shows. Then the window is
// placed (PlaceWithinFrame).
void TSdlWindow::FitToScreen(const TForm& form) {
    TFrame f = FrameOf(window_);
    scale_ = FittingScale(DisplayDpi(window_), UsableArea(window_), [&](int s) {
        return TSize{form.ClientWidth() * s + f.left + f.right, form.ClientHeight() * s + f.top + f.bottom};
    });
    if (scale_ > 1) SDL_SetWindowSize(window_, form.ClientWidth() * scale_, form.ClientHeight() * scale_);
    PlaceWithinFrame(form);
}

// The window's outer corner goes where the form says, or as near as keeps
// as much of it as possible on the screen. A window manager's frame may be
// known only once the window shows: then this runs again and moves the
// window if the frame asks for it, never changing its size.
void TSdlWindow::PlaceWithinFrame(const TForm& form) {
    TFrame f = FrameOf(window_);
    int x = form.Left, y = form.Top;
    KeepOnArea(x, y, {form.ClientWidth() * scale_ + f.left + f.right, form.ClientHeight() * scale_ + f.top + f.bottom},
               UsableArea(window_));
    // Created with its outer corner at the form's place; SDL places the
    // client area, in by the frame.
    if (x != form.Left || y != form.Top) SDL_SetWindowPosition(window_, x + f.left, y + f.top);
}

void TSdlWindow::ShowIcon(const TIcon& icon) {
    if (!icon.Pixels || icon.Size <= 0) return;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.Pixels), icon.Size,
                                                              icon.Size, 32, icon.Size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!picture) return;
    SDL_SetWindowIcon(window_, picture);
    SDL_FreeSurface(picture);
}

// ---- Presenting ----------------------------------------------------------

void TSdlWindow::Present(TSurface& scene, const std::vector<TRect>& changed) {
    SDL_Surface* target = presenter_->Pixels();
    if (!target) return;
    if (!sceneView_ || sceneView_->pixels != scene.Row(0)) {
        if (sceneView_) SDL_FreeSurface(sceneView_);
        sceneView_ = SDL_CreateRGBSurfaceWithFormatFrom(scene.Row(0), scene.Width(), scene.Height(), 32,
                                                        scene.Width() * 4, SDL_PIXELFORMAT_RGB888);
    }
    std::vector<SDL_Rect> rects;
    int scale = scale_;
    for (const TRect& r : changed) {
        SDL_Rect rect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
        SDL_Rect dst{rect.x * scale, rect.y * scale, rect.w * scale, rect.h * scale};
        if (scale == 1) SDL_BlitSurface(sceneView_, &rect, target, &dst);
        else SDL_BlitScaled(sceneView_, &rect, target, &dst);  // nearest: whole blocks
        rects.push_back(dst);
    }
    presenter_->Show(rects.data(), int(rects.size()));
}

void TSdlWindow::ShowAll() { presenter_->Show(nullptr, 0); }

bool TSdlWindow::Refit(TColor color) {
    SDL_Surface* target = presenter_->Pixels();
    if (!target) return false;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, RedOf(color), GreenOf(color), BlueOf(color)));
    // The scene as it stands until its repaint comes: during a blast that
    // is held back, and the window would show nothing of the game meanwhile.
    if (sceneView_) {
        int scale = scale_;
        SDL_Rect whole{0, 0, sceneView_->w * scale, sceneView_->h * scale};
        if (scale == 1) SDL_BlitSurface(sceneView_, nullptr, target, &whole);
        else SDL_BlitScaled(sceneView_, nullptr, target, &whole);
    }
    presenter_->Show(nullptr, 0);
    return true;
}
