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
    : display_(display), windowedWidth_(look.width), windowedHeight_(look.height), width_(look.width),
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
    // A box's frame needs only its close button (libdecor 0.1 has no
    // maximise of its own: it goes with the resize).
    if (!look.resizable) {
        constexpr int kNotInABox = LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_MINIMIZE | LIBDECOR_ACTION_FULLSCREEN;
        libdecor_frame_unset_capabilities(frame_, libdecor_capabilities(kNotInABox));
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
// window back its place and its state (maximised or not), the window its
// size (Configure).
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

namespace {

// The states in which the compositor sets the window's size.
constexpr int kPlacedStates = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                              LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                              LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;

}  // namespace

// The compositor's size (maximised, fullscreen, dragged), or the window's
// own when it leaves the choice to us (0 x 0: floating): the size it last
// had floating. Back from fullscreen to floating that size is taken
// whatever the compositor says: mutter gives back the size with the title
// bar in it, weston none at all.
void TWaylandWindow::Configure(libdecor_configuration* configuration) {
    libdecor_window_state newState = libdecor_window_state(windowState_);
    bool stated = libdecor_configuration_get_window_state(configuration, &newState);
    bool floating = !(newState & kPlacedStates);
    bool leftFullscreen = (windowState_ & LIBDECOR_WINDOW_STATE_FULLSCREEN) && floating;
    int width = windowedWidth_, height = windowedHeight_;
    bool sized = !leftFullscreen && ContentSize(configuration, width, height);
    CommitFrame(width, height, configuration);
    // libdecor 0.1 takes its frame off the compositor's size only when the
    // frame shows already: not at the first configure, nor on the way out
    // of fullscreen (maximised again). Asked once more, with the frame now
    // in the new state, it answers right; the window is committed at that,
    // since a maximised window must match the compositor's size exactly
    // (weston ends a client that does not).
    int exactWidth = width, exactHeight = height;
    bool exact = sized && ContentSize(configuration, exactWidth, exactHeight);
    if (exact && (exactWidth != width || exactHeight != height)) {
        width = exactWidth;
        height = exactHeight;
        CommitFrame(width, height, nullptr);
    }
    windowState_ = newState;
    active_ = newState & LIBDECOR_WINDOW_STATE_ACTIVE;
    if (floating) {
        windowedWidth_ = width;
        windowedHeight_ = height;
    }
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
    if (stated) AskFullscreen(fullscreen_.Shown(newState & LIBDECOR_WINDOW_STATE_FULLSCREEN, clock_.Now()));
}

// The content's size the compositor asks for, if it asks for one.
bool TWaylandWindow::ContentSize(libdecor_configuration* configuration, int& width, int& height) const {
    int w = 0, h = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame_, &w, &h) || w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}

// The frame in its new state around content of this size (and the
// configure acknowledged, when one is given).
void TWaylandWindow::CommitFrame(int width, int height, libdecor_configuration* configuration) {
    libdecor_state* state = libdecor_state_new(width, height);
    libdecor_frame_commit(frame_, state, configuration);
    libdecor_state_free(state);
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
