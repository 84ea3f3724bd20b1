#include "wayland_window.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>

#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"

int TWaylandDisplay::ScaleOn(const std::set<wl_output*>& outputs) const {
    int scale = 1;
    for (const auto& [output, outputScale] : outputScales)
        if (outputs.empty() || outputs.count(output)) scale = std::max(scale, outputScale);
    return scale;
}

struct TWaylandWindow::Events {
    static TWaylandWindow& Of(void* data) { return *static_cast<TWaylandWindow*>(data); }

    static inline libdecor_frame_interface frame = {
        [](libdecor_frame*, libdecor_configuration* configuration, void* data) { Of(data).Configure(configuration); },
        [](libdecor_frame*, void* data) { Of(data).OnClose(); },
        // The frame's parts changed: they show with the window's next commit.
        [](libdecor_frame*, void* data) { wl_surface_commit(Of(data).surface_); },
        [](libdecor_frame*, const char*, void*) {},
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };

    static constexpr wp_fractional_scale_v1_listener fractionalScale = {
        [](void* data, wp_fractional_scale_v1*, uint32_t scale120) { Of(data).PreferredScale(int(scale120)); },
    };

    static constexpr wl_surface_listener surface = {
        [](void* data, wl_surface*, wl_output* output) { Of(data).Entered(output, true); },
        [](void* data, wl_surface*, wl_output* output) { Of(data).Entered(output, false); },
    };
};

TWaylandWindow::TWaylandWindow(TWaylandDisplay& display, const TLook& look)
    : display_(display), naturalWidth_(look.width), naturalHeight_(look.height), width_(look.width),
      height_(look.height) {
    surface_ = wl_compositor_create_surface(display_.compositor);
    wl_surface_add_listener(surface_, &Events::surface, this);
    picture_ = std::make_unique<TShmPicture>(display_.display, surface_, display_.shm);
    scale_ = display_.ScaleOn(outputs_);
    if (display_.viewporter && display_.fractionalScales) {
        viewport_ = wp_viewporter_get_viewport(display_.viewporter, surface_);
        fractionalScale_ = wp_fractional_scale_manager_v1_get_fractional_scale(display_.fractionalScales, surface_);
        wp_fractional_scale_v1_add_listener(fractionalScale_, &Events::fractionalScale, this);
    }
    // Sized, captioned and owned before it shows.
    frame_ = libdecor_decorate(display_.decor, surface_, &Events::frame, this);
    libdecor_frame_set_title(frame_, look.title.c_str());
    libdecor_frame_set_app_id(frame_, "kelvaro");
    if (look.parent) libdecor_frame_set_parent(frame_, look.parent->frame_);
    if (!look.resizable) {
        libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_RESIZE);
        libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_FULLSCREEN);
        libdecor_frame_set_min_content_size(frame_, width_, height_);
        libdecor_frame_set_max_content_size(frame_, width_, height_);
    }
    libdecor_frame_map(frame_);
    wl_display_flush(display_.display);
}

// The surface goes with the frame: the compositor then hands the keyboard
// on to the window beneath, which a surface merely hidden would keep.
TWaylandWindow::~TWaylandWindow() {
    picture_.reset();
    if (fractionalScale_) wp_fractional_scale_v1_destroy(fractionalScale_);
    if (viewport_) wp_viewport_destroy(viewport_);
    // Hidden first: a compositor may fade out a window that goes while it
    // shows, and hand the keyboard on only when the fade has ended.
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    libdecor_frame_unref(frame_);
    wl_surface_destroy(surface_);
    wl_display_flush(display_.display);
}

void TWaylandWindow::Show(const TSurface& picture, const std::vector<TRect>& changed) {
    picture_->Show(picture, changed);
}

TScenePoint TWaylandWindow::ToScene(double x, double y) const { return picture_->ToScene(x, y); }

// The toplevel's fullscreen request; leaving it, the compositor gives the
// window back its size (or lets it choose: its natural size) and place.
void TWaylandWindow::ToggleFullscreen() { AskFullscreen(fullscreen_.Press(clock_.Now())); }

void TWaylandWindow::RetryFullscreenIfDue() {
    TMicros now = clock_.Now();
    if (now >= fullscreen_.RetryAt()) AskFullscreen(fullscreen_.Retry(now));
}

void TWaylandWindow::AskFullscreen(std::optional<bool> fullscreen) {
    if (!fullscreen) return;
    if (*fullscreen) libdecor_frame_set_fullscreen(frame_, nullptr);
    else libdecor_frame_unset_fullscreen(frame_);
    wl_display_flush(display_.display);
}

void TWaylandWindow::OutputsChanged() {
    int scale = display_.ScaleOn(outputs_);
    if (scale == scale_) return;
    scale_ = scale;
    Relayout();
}

void TWaylandWindow::Entered(wl_output* output, bool entered) {
    if (entered) outputs_.insert(output);
    else outputs_.erase(output);
    OutputsChanged();
}

// The compositor's size (maximised, dragged), or the window's own when it
// leaves the choice to us (0 x 0: floating).
void TWaylandWindow::Configure(libdecor_configuration* configuration) {
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame_, &width, &height) || width <= 0 ||
        height <= 0) {
        width = naturalWidth_;
        height = naturalHeight_;
    }
    libdecor_window_state windowState = LIBDECOR_WINDOW_STATE_NONE;
    bool stated = libdecor_configuration_get_window_state(configuration, &windowState);
    libdecor_state* state = libdecor_state_new(width, height);
    libdecor_frame_commit(frame_, state, configuration);
    libdecor_state_free(state);
    bool resized = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    Relayout();
    if (!configured_) {
        configured_ = true;
        picture_->SetReady();
    }
    // The frame has drawn its parts anew for the new state (active or not,
    // the new size): they show with a commit of the window, also one whose
    // picture has not changed (a help box).
    wl_surface_commit(surface_);
    wl_display_flush(display_.display);
    if (resized) OnResize();
    // Asked after this configure is acked: a request of the last state.
    if (stated) AskFullscreen(fullscreen_.Shown(windowState & LIBDECOR_WINDOW_STATE_FULLSCREEN, clock_.Now()));
}

void TWaylandWindow::PreferredScale(int scale120) {
    if (scale120 <= 0 || scale120 == scale120_) return;
    scale120_ = scale120;
    Relayout();
}

// With a preferred scale, the buffer is the window's size in the output's
// pixels, rounded half away from zero as the protocol asks, and the
// viewport shows it at the window's size; else whole blocks of the
// output's scale.
void TWaylandWindow::Relayout() {
    if (!viewport_ || scale120_ == 0) {
        picture_->SetLayout(width_ * scale_, height_ * scale_, scale_, scale_);
        return;
    }
    wp_viewport_set_destination(viewport_, width_, height_);
    picture_->SetLayout((width_ * scale120_ + 60) / 120, (height_ * scale120_ + 60) / 120, 1, scale120_ / 120.0);
}
