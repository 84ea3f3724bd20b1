// The mouse: the desktop's arrow over our windows, and the left button on
// the game window and on the help boxes' OK.
#include <linux/input-event-codes.h>

#include <cstdlib>

#include "wayland_backend_state.h"

// The arrow over our windows, as the desktop's cursor theme draws it.
void WaylandBackend::LoadCursor() {
    int scale = display_.ScaleOn({});
    const char* size = std::getenv("XCURSOR_SIZE");
    // Unset, not a number, zero or negative all give 24 points.
    int points = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
    // The theme is asked for in buffer pixels: 24 points at scale 2 loads an arrow of 48, which
    // stays sharp there.
    cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), points * scale, display_.shm);
    wl_cursor* arrow = cursorTheme_ ? wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr") : nullptr;
    // Without an arrow `cursorSurface_` stays null, and PointerEntered then leaves the cursor
    // alone and never reads `cursorImage_`.
    if (!arrow || arrow->image_count == 0) return;
    // The image and its buffer belong to the theme, so `cursorTheme_` has to outlive both.
    cursorImage_ = arrow->images[0];
    cursorScale_ = scale;
    cursorSurface_ = wl_compositor_create_surface(display_.compositor);
    wl_surface_set_buffer_scale(cursorSurface_, scale);
    wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(cursorImage_), 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, int(cursorImage_->width), int(cursorImage_->height));
    // Scale, buffer and damage are only pending state until this commit applies them together.
    wl_surface_commit(cursorSurface_);
}

// Wayland wants the cursor set anew at each entry, with that entry's serial. Surfaces that are no
// window's own, such as libdecor's frame parts, are left as they are.
void WaylandBackend::PointerEntered(uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    pointerSurface_ = surface;
    // The entry carries a position of its own; a click before the first motion would otherwise
    // land at the old one.
    PointerMoved(x, y);
    // The hotspot counts image pixels but is passed in points: 8 at scale 2 becomes 4.
    if (cursorSurface_ && TargetOf(surface) != TKeyTarget::Other)
        wl_pointer_set_cursor(pointer_, serial, cursorSurface_, int(cursorImage_->hotspot_x) / cursorScale_,
                              int(cursorImage_->hotspot_y) / cursorScale_);
}

// Fixed-point numbers count 256ths: 2752 is 10.75, kept as 10 for the boxes and as 10.75 for the
// game window. At 1.5 pixels per point the fraction matters: 10.75 falls on buffer pixel 16, 10 on
// 15.
void WaylandBackend::PointerMoved(wl_fixed_t x, wl_fixed_t y) {
    pointerX_ = wl_fixed_to_int(x);
    pointerY_ = wl_fixed_to_int(y);
    pointerExactX_ = wl_fixed_to_double(x);
    pointerExactY_ = wl_fixed_to_double(y);
}

// A box's point is a box pixel: the compositor's scale lies in its
// buffers alone. The game window's is mapped by its view.
void WaylandBackend::Button(uint32_t button, bool down) {
    if (button != BTN_LEFT) return;
    for (const auto& box : boxes_)
        if (box->window->Is(pointerSurface_)) {
            // The close is queued, not done here: CloseMessageBox would shrink `boxes_` while this
            // loop walks it.
            if (box->picture->ClosedByClick(down, pointerX_, pointerY_)) pending_.Push(TInputEvent::CloseBox);
            return;
        }
    if (!window_ || !window_->Is(pointerSurface_)) return;
    TScenePoint at = window_->ToScene(pointerExactX_, pointerExactY_);
    pending_.Push(down ? TInputEvent::MouseDown : TInputEvent::MouseUp, 0, at.X, at.Y);
}

// libwayland calls these by position, in the protocol's order. The last entry may be null because
// the seat is bound at version 5 at most, and that event came later.
const wl_pointer_listener WaylandBackend::kPointerEvents = {
    [](void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        Of(data).PointerEntered(serial, surface, x, y);
    },
    [](void* data, wl_pointer*, uint32_t, wl_surface*) { Of(data).pointerSurface_ = nullptr; },
    [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) { Of(data).PointerMoved(x, y); },
    [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        Of(data).Button(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    },
    [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
    nullptr,
};
