// A window of our own on native Wayland: a wl_surface made a toplevel by
// libdecor, which also draws its frame (weston draws none), its pixels
// through shared memory (wayland_shm.h), and its scale: the compositor's
// preferred one where it tells it (a fraction, such as 1.5), else the
// largest of the outputs it is on, a whole number.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "fullscreen_toggle.h"
#include "scene_view.h"
#include "surface.h"
#include "wayland_shm.h"

struct wl_display;
struct wl_compositor;
struct wl_output;
struct wl_surface;
struct libdecor;
struct libdecor_frame;
struct libdecor_configuration;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;

// What all our windows share of the connection.
struct TWaylandDisplay {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    libdecor* decor = nullptr;
    // Where the compositor offers both, a window learns its true scale
    // (150 %: 1.5), and its buffer is mapped onto it by a viewport.
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
    std::map<wl_output*, int> outputScales;  // each output's scale, as it says

    // The scale for a window on these outputs; on none yet, the largest there is.
    int ScaleOn(const std::set<wl_output*>& outputs) const;
};

class TWaylandWindow {
public:
    struct TLook {
        std::string title;
        int width = 0, height = 0;  // the content at first, in points
        bool resizable = true;
        const TWaylandWindow* parent = nullptr;  // shown above it, as its own
    };
    // Makes the window and asks for it to show; it shows once the
    // compositor has configured it and a picture has been given.
    TWaylandWindow(TWaylandDisplay& display, const TLook& look);
    ~TWaylandWindow();
    TWaylandWindow(const TWaylandWindow&) = delete;
    TWaylandWindow& operator=(const TWaylandWindow&) = delete;

    bool Is(const wl_surface* surface) const { return surface && surface == surface_; }
    bool Configured() const { return configured_; }
    // The compositor's toplevel with the focus, as its last configure said.
    bool Active() const { return active_; }

    // Shows these rectangles of `picture` (all of it when `changed` is
    // empty), fitted to the window by the core's view (scene_view.h), black around.
    void Show(const TSurface& picture, const std::vector<TRect>& changed);
    // The picture's pixel under a point of the window, or nowhere.
    TScenePoint ToScene(double x, double y) const;
    // A fullscreen press: into fullscreen or back, through the toplevel's
    // request; presses faster than the compositor answers are coalesced.
    void ToggleFullscreen();
    // When a fullscreen request unanswered so far is to be asked anew
    // (kNever: none), and asking it then.
    TMicros FullscreenRetryAt() const { return fullscreen_.RetryAt(); }
    void RetryFullscreenIfDue();
    // An output's scale has changed, or outputs came or went.
    void OutputsChanged();

    // Called from the connection's events: the player asked to close the
    // window (its frame's close button); its size has changed.
    std::function<void()> OnClose = [] {};
    std::function<void()> OnResize = [] {};

private:
    struct Events;  // the listeners, which call the members below
    void Configure(libdecor_configuration* configuration);
    bool ContentSize(libdecor_configuration* configuration, int& width, int& height) const;
    void CommitFrame(int width, int height, libdecor_configuration* configuration);
    void Entered(wl_output* output, bool entered);
    void Relayout();
    void AskFullscreen(std::optional<bool> fullscreen);
    void PreferredScale(int scale120);

    TWaylandDisplay& display_;
    wl_surface* surface_ = nullptr;
    libdecor_frame* frame_ = nullptr;
    std::unique_ptr<TShmPicture> picture_;
    std::set<wl_output*> outputs_;  // the outputs the window is on
    // The size it last had floating (at first its own): what it takes
    // when free to choose, and back from fullscreen.
    int windowedWidth_, windowedHeight_;
    int width_, height_;
    int scale_ = 1;
    // The compositor's preferred scale in 120ths (180: 150 %), 0 until it
    // tells one; with it, the buffer has the window's size in the output's
    // own pixels, and the viewport maps it onto the window's points.
    int scale120_ = 0;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractionalScale_ = nullptr;
    bool configured_ = false;
    int windowState_ = 0;  // libdecor_window_state, as last committed
    bool active_ = false;
    TFullscreenToggle fullscreen_;  // presses coalesced against the compositor's configures
    TRealClock clock_;
};
