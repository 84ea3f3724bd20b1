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
        presenter_ = MakePresenter(window_, driver, {form.ClientWidth(), form.ClientHeight()});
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
    if (staging_) SDL_FreeSurface(staging_);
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

namespace {

TRoom RoomOf(SDL_Surface* pixels) {
    return {static_cast<TColor*>(pixels->pixels), pixels->pitch / 4, pixels->w, pixels->h, TPixelOrder::Xrgb};
}

}  // namespace

// The view paints pixels 0x00RRGGBB: straight into a window that takes
// them, else into a room-sized picture of ours that SDL then converts.
void TSdlWindow::PaintRoom(const std::vector<TRect>& rects, SDL_Surface* target) {
    if (target->format->format == SDL_PIXELFORMAT_RGB888) {
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
        view_.PaintRoom(*scene_, rects, RoomOf(target));
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        return;
    }
    if (!staging_ || staging_->w != target->w || staging_->h != target->h) {
        if (staging_) SDL_FreeSurface(staging_);
        staging_ = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!staging_) return;
    }
    view_.PaintRoom(*scene_, rects, RoomOf(staging_));
    for (const TRect& r : rects) {
        SDL_Rect rect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
        SDL_BlitSurface(staging_, &rect, target, &rect);
    }
}

void TSdlWindow::Present(TSurface& scene, const std::vector<TRect>& changed) {
    SDL_Surface* target = presenter_->Pixels();
    if (!target) return;
    scene_ = &scene;
    if (view_.Fit(scene, target->w, target->h)) {  // a new room: all of it, black around the scene
        PaintRoom({{0, 0, target->w, target->h}}, target);
        presenter_->Show(nullptr, 0);
        return;
    }
    std::vector<TRect> rects = view_.RoomRects(changed);
    if (rects.empty()) return;
    PaintRoom(rects, target);
    std::vector<SDL_Rect> shown;
    for (const TRect& r : rects) shown.push_back({r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
    presenter_->Show(shown.data(), int(shown.size()));
}

TScenePoint TSdlWindow::ToScene(int x, int y) const {
    SDL_Point origin = presenter_->RoomOrigin();
    return view_.ToScene(x - origin.x, y - origin.y);
}

void TSdlWindow::ShowAll() { presenter_->Show(nullptr, 0); }

bool TSdlWindow::Refit() {
    SDL_Surface* target = presenter_->Pixels();
    if (!target) return false;
    // The scene as it stands until its repaint comes: during a blast that
    // is held back, and the window would show nothing of the game meanwhile.
    if (scene_) {
        view_.Fit(*scene_, target->w, target->h);
        PaintRoom({{0, 0, target->w, target->h}}, target);
    } else {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    }
    presenter_->Show(nullptr, 0);
    return true;
}

// ---- Fullscreen -------------------------------------------------------------

// Through the window manager (on X11 _NET_WM_STATE_FULLSCREEN): the window
// covers its screen, and leaving gives back its size and place. On X11 the
// window manager tells each change; elsewhere no word comes, and SDL's own
// idea of the state is all there is.
void TSdlWindow::ToggleFullscreen(TMicros now) {
    if (!xWindow_) {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    AskFullscreen(fullscreen_.Press(now));
}

void TSdlWindow::FullscreenShown(bool fullscreen, TMicros now) { AskFullscreen(fullscreen_.Shown(fullscreen, now)); }

void TSdlWindow::RetryFullscreenIfDue(TMicros now) {
    if (now >= fullscreen_.RetryAt()) AskFullscreen(fullscreen_.Retry(now));
}

void TSdlWindow::AskFullscreen(std::optional<bool> fullscreen) {
    if (fullscreen) SDL_SetWindowFullscreen(window_, *fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
