// The keyboard: the compositor's keymap read by xkbcommon, a held key's
// repeats at the compositor's pace, and the keys handed to the input
// policy through wayland_keys.h.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "wayland_backend_state.h"

// The old keymap goes first, so when the new one cannot be mapped or compiled keyState_ stays
// null, and Key and RepeatIfDue pass nothing on. The descriptor is ours to close whatever the
// format. The text may be unmapped after compiling, since xkbcommon's keymap does not point into
// it.
void WaylandBackend::Keymap(uint32_t format, int fd, uint32_t size) {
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

void WaylandBackend::ForgetKeymap() {
    if (keyState_) xkb_state_unref(keyState_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keyState_ = nullptr;
    keymap_ = nullptr;
}

TKeyTarget WaylandBackend::TargetOf(const wl_surface* surface) const {
    if (window_ && window_->Is(surface)) return TKeyTarget::Main;
    for (const auto& box : boxes_)
        if (box->window->Is(surface)) return TKeyTarget::Box;
    return TKeyTarget::Other;
}

// Which of our windows has the keyboard. The compositor names only our
// own surfaces; one that is no window's is a part of a frame libdecor
// draws (weston gives the title bar the keyboard after a click on it), and
// libdecor 0.1 does not say whose: the frame of the window the compositor
// has activated. A window's own surface is always that window's.
TKeyTarget WaylandBackend::KeyboardTarget() const {
    TKeyTarget target = TargetOf(keyboardFocus_);
    if (target != TKeyTarget::Other || !keyboardFocus_) return target;
    for (const auto& box : boxes_)
        if (box->window->Active()) return TKeyTarget::Box;
    return window_ && window_->Active() ? TKeyTarget::Main : TKeyTarget::Other;
}

// A key as the layout reads it now; `code` is evdev's.
TWaylandKey WaylandBackend::Read(uint32_t code, bool down, bool repeat) const {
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

bool WaylandBackend::Active(const char* modifier) const {
    return xkb_state_mod_name_is_active(keyState_, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
}

void WaylandBackend::Key(uint32_t code, bool down) {
    if (code == KEY_LEFTALT) leftAltHeld_ = down;
    if (!keyState_) return;
    keys_.Translate(Read(code, down, false), KeyTarget(KeyboardTarget(), !boxes_.empty()), pending_);
    if (down && repeatRate_ > 0 && xkb_keymap_key_repeats(keymap_, code + 8)) {
        repeatCode_ = code;
        repeatNext_ = clock_.Now() + TMicros(repeatDelay_) * 1000;
    } else if (!down && code == repeatCode_) {
        repeatCode_ = 0;
    }
}

// The compositor leaves a held key's repeats to us.
void WaylandBackend::RepeatIfDue() {
    if (!repeatCode_ || !keyState_) return;
    TMicros now = clock_.Now();
    if (now < repeatNext_) return;
    keys_.Translate(Read(repeatCode_, true, true), KeyTarget(KeyboardTarget(), !boxes_.empty()), pending_);
    repeatNext_ = std::max(repeatNext_ + 1000000 / repeatRate_, now);
}

void WaylandBackend::Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (keyState_) xkb_state_update_mask(keyState_, depressed, latched, locked, 0, 0, group);
}

void WaylandBackend::KeyboardLeft() {
    // The releases of keys still held will not reach us once the focus has gone, so the repeat and
    // left Alt are dropped here; otherwise both would stay on.
    keyboardFocus_ = nullptr;
    keys_.KeyboardLost();
    repeatCode_ = 0;
    leftAltHeld_ = false;
}

const wl_keyboard_listener WaylandBackend::kKeyboardEvents = {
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
