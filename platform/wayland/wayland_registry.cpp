// The compositor's globals: the compositor and shared memory, the outputs
// and their scales, the seat and what it offers.
#include <algorithm>
#include <cstring>

#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"
#include "wayland_backend_state.h"

// Runs once for each global the compositor announces and keeps only those it knows by interface
// name; others are passed over.
void WaylandBackend::Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    // Binds the lower of the offered version and the highest this code handles: a seat offered at
    // 9 is bound at 5, one at 3 stays at 3. Asking for more than offered is a protocol error, and
    // a higher `most` could bring events whose listener entries are null.
    auto bind = [&](const wl_interface& wanted, uint32_t most) {
        return wl_registry_bind(registry, name, &wanted, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4 gives surfaces damage in buffer pixels; below it TShmPicture::Damage falls
        // back to window points.
        display_.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        display_.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        display_.viewporter = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        display_.fractionalScales =
            static_cast<wp_fractional_scale_manager_v1*>(bind(wp_fractional_scale_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        // The first seat is kept and later ones ignored, as there is one `keyboard_` and one
        // `pointer_`.
        seat_ = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
        wl_seat_add_listener(seat_, &kSeatEvents, this);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto* output = static_cast<wl_output*>(bind(wl_output_interface, 2));
        outputs_[name] = output;
        // Counts as scale 1 until a scale event says otherwise; an output of version 1 never sends
        // one.
        display_.outputScales[output] = 1;
        wl_output_add_listener(output, &kOutputEvents, this);
    }
}

// The registry reports the removal of any global by its number; numbers that are not an output's
// end at the lookup.
void WaylandBackend::Unbind(uint32_t name) {
    auto it = outputs_.find(name);
    if (it == outputs_.end()) return;
    // The scale is keyed by the output's pointer, so it goes while `it` still holds that pointer.
    // The windows are told last, when the output is in neither map.
    display_.outputScales.erase(it->second);
    wl_output_destroy(it->second);
    outputs_.erase(it);
    OutputsChanged();
}

void WaylandBackend::OutputScale(wl_output* output, int scale) {
    display_.outputScales[output] = std::max(1, scale);
    OutputsChanged();
}

void WaylandBackend::OutputsChanged() {
    if (window_) window_->OutputsChanged();
    for (auto& box : boxes_) box->window->OutputsChanged();
}

// The event carries the full set of abilities, not a change, so it is compared with what is held:
// a repeated set does nothing, a lost device is destroyed and nulled, and one that returns gets a
// new object and listener.
void WaylandBackend::SeatAbilities(uint32_t abilities) {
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

const wl_registry_listener WaylandBackend::kRegistryEvents = {
    [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
        Of(data).Bind(r, name, interface, version);
    },
    [](void* data, wl_registry*, uint32_t name) { Of(data).Unbind(name); },
};

// Geometry, mode and done are ignored, but need a function since libwayland aborts on a null
// entry. The two nulls, name and description, begin at version 4, and Bind stops at 2.
const wl_output_listener WaylandBackend::kOutputEvents = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {},
    [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output* output, int32_t scale) { Of(data).OutputScale(output, scale); },
    nullptr,
    nullptr,
};

const wl_seat_listener WaylandBackend::kSeatEvents = {
    [](void* data, wl_seat*, uint32_t abilities) { Of(data).SeatAbilities(abilities); },
    [](void*, wl_seat*, const char*) {},
};
