// Implemented features:
//  - the game window: the scene at its top-left, each pixel a whole block of
//    the compositor's scale, the window's colour beyond; libdecor's frame,
//    whose close button closes the game; resized or maximised at will
//  - keys by their place through the compositor's keymap (wayland_keys.h),
//    a held key's repeats at the compositor's pace, the left mouse button
//  - help boxes as small toplevels of their own above the game window,
//    closed by OK, Return, Space, Escape or their close button; a closed
//    box's surface is destroyed, so the keyboard goes back to the window
//    beneath it
//  - the UI thread sleeps on the compositor's connection (linux/fd_sleep.h),
//    waking for a worker, a timer's alarm or an end signal
//  - a compositor that goes away ends the game with a platform error
// Not implemented:
//  - placing the window (Wayland leaves it to the compositor), its icon
//  - the right and middle mouse buttons, the wheel, touch
#include "wayland_backend.h"

#include <libdecor.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "box_picture.h"
#include "form.h"
#include "linux/fd_sleep.h"
#include "own_process.h"
#include "wayland_keys.h"
#include "wayland_window.h"

namespace {

const char* const kDisplayLost = "the display has gone away (the Wayland compositor closed the connection)";

std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

// A help box: its face and the window that shows it.
struct Box {
    std::unique_ptr<TBoxPicture> picture;
    std::unique_ptr<TWaylandWindow> window;
};

class WaylandBackend : public TBackend {
public:
    WaylandBackend(wl_display* display, std::unique_ptr<TFdSleep> sleep) : sleep_(std::move(sleep)) {
        CatchEndSignals();
        xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        display_.display = display;
        registry_ = wl_display_get_registry(display);
        wl_registry_add_listener(registry_, &kRegistryEvents, this);
        // The globals, then what binding them brought (the outputs' scales,
        // the seat's abilities).
        wl_display_roundtrip(display);
        wl_display_roundtrip(display);
        if (!display_.compositor || !display_.shm)
            throw TPlatformError("cannot open a window: the Wayland compositor offers no windows of shared memory");
        display_.decor = libdecor_new(display, &kDecorEvents);
        if (!display_.decor) throw TPlatformError("cannot open a window: the window frames cannot be drawn");
        LoadCursor();
    }

    ~WaylandBackend() override {
        CloseWindow();
        if (cursorSurface_) wl_surface_destroy(cursorSurface_);
        if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
        ForgetKeymap();
        if (xkb_) xkb_context_unref(xkb_);
        if (keyboard_) wl_keyboard_destroy(keyboard_);
        if (pointer_) wl_pointer_destroy(pointer_);
        if (seat_) wl_seat_destroy(seat_);
        if (display_.decor) libdecor_unref(display_.decor);
        for (auto& [name, output] : outputs_) wl_output_destroy(output);
        if (display_.shm) wl_shm_destroy(display_.shm);
        if (display_.compositor) wl_compositor_destroy(display_.compositor);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_.display);
    }

    TClock& Clock() override { return clock_; }

    // ---- The game window ----------------------------------------------------

    void OpenWindow(TForm& form) override {
        form_ = &form;
        window_ = std::make_unique<TWaylandWindow>(
            display_, TWaylandWindow::TLook{form.Caption, form.ClientWidth(), form.ClientHeight(), true, nullptr});
        window_->OnClose = [this] { pending_.Push(TInputEvent::CloseWindow); };
        window_->OnResize = [this] { pending_.Push(TInputEvent::Expose); };
        window_->Show(form.Surface(), {});
        // The window shows whole at once: its first picture goes with the
        // compositor's first word on its size.
        for (TMicros until = clock_.Now() + kConfigureWait; !window_->Configured() && !lost_ && clock_.Now() < until;)
            Exchange(until - clock_.Now());
        if (lost_) throw TPlatformError("cannot open a window: the Wayland compositor closed the connection");
    }

    void CloseWindow() override {
        boxes_.clear();  // above the game window, and owned by it
        window_.reset();
        form_ = nullptr;
        if (!lost_) wl_display_flush(display_.display);
    }

    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        if (!window_ || lost_ || changed.empty()) return;
        window_->Show(surface, changed);
    }

    // ---- Events ---------------------------------------------------------------

    bool PollEvent(TInputEvent& event) override {
        if (EndSignalArrived() && !endSignalTaken_) {
            endSignalTaken_ = true;
            pending_.Push(TInputEvent::CloseWindow);
        }
        if (pending_.Empty()) {
            Exchange(0);
            RepeatIfDue();
        }
        if (lost_ && !lossReported_) {
            lossReported_ = true;
            throw TPlatformError(kDisplayLost);
        }
        return pending_.Pop(event);
    }

    void WaitForEvent(TMicros deadline) override {
        if (repeatCode_) deadline = std::min(deadline, repeatNext_);
        TMicros left = deadline == kNever ? kNever : deadline - clock_.Now();
        if (left <= 0 || lost_ || EndSignalArrived()) return;
        Exchange(left);
    }

    void Wake() override { sleep_->Wake(); }
    std::unique_ptr<TAlarm> MakeAlarm() override { return sleep_->MakeAlarm(); }

    // ---- Help boxes -----------------------------------------------------------

    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        if (lost_) throw TPlatformError(kDisplayLost);
        auto box = std::make_unique<Box>();
        box->picture = std::make_unique<TBoxPicture>(caption, text, form_ ? form_->Font : TFont{});
        box->window = std::make_unique<TWaylandWindow>(
            display_, TWaylandWindow::TLook{caption, box->picture->Width(), box->picture->Height(), false,
                                            window_.get()});
        box->window->OnClose = [this] { pending_.Push(TInputEvent::CloseBox); };
        box->window->Show(box->picture->Surface(), {});
        boxes_.push_back(std::move(box));
    }

    void CloseMessageBox() override {
        if (!boxes_.empty()) boxes_.pop_back();
    }

private:
    static constexpr TMicros kConfigureWait = 5000000;

    // ---- The connection -------------------------------------------------------

    // Sends what we asked for, takes what the compositor has sent (waiting
    // for it up to `left`, or for a wake, an alarm or an end signal) and
    // runs its events.
    void Exchange(TMicros left) {
        wl_display* d = display_.display;
        if (lost_) return;
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0) return Lose();
        if (!pending_.Empty()) left = 0;
        wl_display_flush(d);
        int fd = wl_display_get_fd(d);
        bool readable = left == 0 ? HasInput(fd) : sleep_->Sleep(fd, left);
        if (!readable) wl_display_cancel_read(d);
        else if (wl_display_read_events(d) < 0) return Lose();
        if (wl_display_dispatch_pending(d) < 0) Lose();
    }

    static bool HasInput(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    void Lose() { lost_ = true; }

    // ---- Globals --------------------------------------------------------------

    void Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto bind = [&](const wl_interface& wanted, uint32_t most) {
            return wl_registry_bind(registry, name, &wanted, std::min(version, most));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
            display_.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            display_.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
            seat_ = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
            wl_seat_add_listener(seat_, &kSeatEvents, this);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto* output = static_cast<wl_output*>(bind(wl_output_interface, 2));
            outputs_[name] = output;
            display_.outputScales[output] = 1;
            wl_output_add_listener(output, &kOutputEvents, this);
        }
    }

    void Unbind(uint32_t name) {
        auto it = outputs_.find(name);
        if (it == outputs_.end()) return;
        display_.outputScales.erase(it->second);
        wl_output_destroy(it->second);
        outputs_.erase(it);
        OutputsChanged();
    }

    void OutputScale(wl_output* output, int scale) {
        display_.outputScales[output] = std::max(1, scale);
        OutputsChanged();
    }

    void OutputsChanged() {
        if (window_) window_->OutputsChanged();
        for (auto& box : boxes_) box->window->OutputsChanged();
    }

    void SeatAbilities(uint32_t abilities) {
        bool keys = abilities & WL_SEAT_CAPABILITY_KEYBOARD, mouse = abilities & WL_SEAT_CAPABILITY_POINTER;
        if (keys && !keyboard_) {
            keyboard_ = wl_seat_get_keyboard(seat_);
            wl_keyboard_add_listener(keyboard_, &kKeyboardEvents, this);
        } else if (!keys && keyboard_) {
            wl_keyboard_destroy(keyboard_);
            keyboard_ = nullptr;
        }
        if (mouse && !pointer_) {
            pointer_ = wl_seat_get_pointer(seat_);
            wl_pointer_add_listener(pointer_, &kPointerEvents, this);
        } else if (!mouse && pointer_) {
            wl_pointer_destroy(pointer_);
            pointer_ = nullptr;
        }
    }

    // ---- Keys -----------------------------------------------------------------

    void Keymap(uint32_t format, int fd, uint32_t size) {
        ForgetKeymap();
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && xkb_) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                keymap_ = xkb_keymap_new_from_string(xkb_, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                     XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
            }
            if (keymap_) keyState_ = xkb_state_new(keymap_);
        }
        close(fd);
    }

    void ForgetKeymap() {
        if (keyState_) xkb_state_unref(keyState_);
        if (keymap_) xkb_keymap_unref(keymap_);
        keyState_ = nullptr;
        keymap_ = nullptr;
    }

    TKeyTarget TargetOf(const wl_surface* surface) const {
        if (window_ && window_->Is(surface)) return TKeyTarget::Main;
        for (const auto& box : boxes_)
            if (box->window->Is(surface)) return TKeyTarget::Box;
        return TKeyTarget::Other;
    }

    // A key as the layout reads it now; `code` is evdev's.
    TWaylandKey Read(uint32_t code, bool down, bool repeat) const {
        TWaylandKey key;
        key.code = code;
        key.down = down;
        key.repeat = repeat;
        xkb_keycode_t xkbCode = code + 8;  // xkbcommon counts from 8, as X does
        char text[16] = {};
        if (xkb_state_key_get_utf8(keyState_, xkbCode, text, sizeof text) > 0) key.text = text;
        key.ctrl = Active(XKB_MOD_NAME_CTRL);
        key.leftAlt = leftAltHeld_;
        key.logo = Active(XKB_MOD_NAME_LOGO);
        return key;
    }

    bool Active(const char* modifier) const {
        return xkb_state_mod_name_is_active(keyState_, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
    }

    void Key(uint32_t code, bool down) {
        if (code == KEY_LEFTALT) leftAltHeld_ = down;
        if (!keyState_) return;
        keys_.Translate(Read(code, down, false), TargetOf(keyboardFocus_), pending_);
        if (down && repeatRate_ > 0 && xkb_keymap_key_repeats(keymap_, code + 8)) {
            repeatCode_ = code;
            repeatNext_ = clock_.Now() + TMicros(repeatDelay_) * 1000;
        } else if (!down && code == repeatCode_) {
            repeatCode_ = 0;
        }
    }

    // The compositor leaves a held key's repeats to us.
    void RepeatIfDue() {
        if (!repeatCode_ || !keyState_) return;
        TMicros now = clock_.Now();
        if (now < repeatNext_) return;
        keys_.Translate(Read(repeatCode_, true, true), TargetOf(keyboardFocus_), pending_);
        repeatNext_ = std::max(repeatNext_ + 1000000 / repeatRate_, now);
    }

    void Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
        if (keyState_) xkb_state_update_mask(keyState_, depressed, latched, locked, 0, 0, group);
    }

    void KeyboardLeft() {
        keyboardFocus_ = nullptr;
        keys_.KeyboardLost();
        repeatCode_ = 0;
        leftAltHeld_ = false;
    }

    // ---- The mouse ------------------------------------------------------------

    // The arrow over our windows, as the desktop's cursor theme draws it.
    void LoadCursor() {
        int scale = display_.ScaleOn({});
        const char* size = std::getenv("XCURSOR_SIZE");
        int points = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), points * scale, display_.shm);
        wl_cursor* arrow = cursorTheme_ ? wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr") : nullptr;
        if (!arrow || arrow->image_count == 0) return;
        cursorImage_ = arrow->images[0];
        cursorScale_ = scale;
        cursorSurface_ = wl_compositor_create_surface(display_.compositor);
        wl_surface_set_buffer_scale(cursorSurface_, scale);
        wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(cursorImage_), 0, 0);
        wl_surface_damage(cursorSurface_, 0, 0, int(cursorImage_->width), int(cursorImage_->height));
        wl_surface_commit(cursorSurface_);
    }

    void PointerEntered(uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        pointerSurface_ = surface;
        PointerMoved(x, y);
        if (cursorSurface_ && TargetOf(surface) != TKeyTarget::Other)
            wl_pointer_set_cursor(pointer_, serial, cursorSurface_, int(cursorImage_->hotspot_x) / cursorScale_,
                                  int(cursorImage_->hotspot_y) / cursorScale_);
    }

    void PointerMoved(wl_fixed_t x, wl_fixed_t y) {
        pointerX_ = wl_fixed_to_int(x);
        pointerY_ = wl_fixed_to_int(y);
        pointerExactX_ = wl_fixed_to_double(x);
        pointerExactY_ = wl_fixed_to_double(y);
    }

    // A box's point is a box pixel: the compositor's scale lies in its
    // buffers alone. The game window's is mapped by its fit.
    void Button(uint32_t button, bool down) {
        if (button != BTN_LEFT) return;
        for (const auto& box : boxes_)
            if (box->window->Is(pointerSurface_)) {
                if (!down && box->picture->OnOk(pointerX_, pointerY_)) pending_.Push(TInputEvent::CloseBox);
                return;
            }
        if (!window_ || !window_->Is(pointerSurface_)) return;
        // The scene lies where the window's fit puts it; off it a click lands nowhere.
        int x = -1, y = -1;
        if (!window_->ToPicture(pointerExactX_, pointerExactY_, x, y)) x = y = -1;
        pending_.Push(down ? TInputEvent::MouseDown : TInputEvent::MouseUp, 0, x, y);
    }

    TRealClock clock_;
    // Wake and MakeAlarm use it on worker threads: made before any starts.
    const std::unique_ptr<TFdSleep> sleep_;
    TWaylandDisplay display_;
    wl_registry* registry_ = nullptr;
    std::map<uint32_t, wl_output*> outputs_;  // by their names in the registry
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;

    TForm* form_ = nullptr;
    std::unique_ptr<TWaylandWindow> window_;  // the game window, while open
    std::vector<std::unique_ptr<Box>> boxes_;   // the newest last

    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;
    wl_surface* keyboardFocus_ = nullptr;
    bool leftAltHeld_ = false;
    int repeatRate_ = 25, repeatDelay_ = 600;  // a second's repeats, ms before the first
    uint32_t repeatCode_ = 0;                  // the key that repeats; 0 (no key has it): none
    TMicros repeatNext_ = kNever;
    TWaylandKeys keys_;

    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_cursor_image* cursorImage_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    int cursorScale_ = 1;
    wl_surface* pointerSurface_ = nullptr;
    int pointerX_ = 0, pointerY_ = 0;
    double pointerExactX_ = 0, pointerExactY_ = 0;  // the same, in fractions of a point

    bool lost_ = false;          // the compositor has gone: nothing more to show anywhere
    bool lossReported_ = false;  // and the game has been told
    bool endSignalTaken_ = false;
    TEventQueue pending_;

    // ---- Listeners ------------------------------------------------------------

    static WaylandBackend& Of(void* data) { return *static_cast<WaylandBackend*>(data); }

    static inline libdecor_interface kDecorEvents = {
        // libdecor's own words would say nothing to a player; a window
        // without its frame still plays.
        [](libdecor*, libdecor_error, const char*) {},
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };

    static constexpr wl_registry_listener kRegistryEvents = {
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
            Of(data).Bind(r, name, interface, version);
        },
        [](void* data, wl_registry*, uint32_t name) { Of(data).Unbind(name); },
    };

    static constexpr wl_output_listener kOutputEvents = {
        [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {},
        [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
        [](void*, wl_output*) {},
        [](void* data, wl_output* output, int32_t scale) { Of(data).OutputScale(output, scale); },
        nullptr,
        nullptr,
    };

    static constexpr wl_seat_listener kSeatEvents = {
        [](void* data, wl_seat*, uint32_t abilities) { Of(data).SeatAbilities(abilities); },
        [](void*, wl_seat*, const char*) {},
    };

    static constexpr wl_keyboard_listener kKeyboardEvents = {
        [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) { Of(data).Keymap(format, fd, size); },
        [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) { Of(data).keyboardFocus_ = surface; },
        [](void* data, wl_keyboard*, uint32_t, wl_surface*) { Of(data).KeyboardLeft(); },
        [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
            Of(data).Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
        },
        [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
            Of(data).Modifiers(depressed, latched, locked, group);
        },
        [](void* data, wl_keyboard*, int32_t rate, int32_t delay) {
            Of(data).repeatRate_ = std::max(0, rate);
            Of(data).repeatDelay_ = std::max(0, delay);
        },
    };

    static constexpr wl_pointer_listener kPointerEvents = {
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
};

}  // namespace

std::unique_ptr<TBackend> MakeWaylandBackend() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) throw TPlatformError("cannot open a window: the display \"" + DisplayName() + "\" cannot be reached");
    std::unique_ptr<TFdSleep> sleep = MakeFdSleep();
    if (!sleep) {
        wl_display_disconnect(display);
        throw TPlatformError("cannot open a window: the system gives no means to wait for it");
    }
    return std::make_unique<WaylandBackend>(display, std::move(sleep));
}
