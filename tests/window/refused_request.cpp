// Preloaded into the game by the tests to have the compositor refuse a
// request of the game's: its fullscreen request goes out as one no
// compositor takes, a toplevel's parent given as a surface of another
// kind. The compositor's libwayland ends the connection with a protocol
// error, as a compositor does with any request it refuses.
#include <libdecor.h>
#include <wayland-client.h>

extern "C" void libdecor_frame_set_fullscreen(libdecor_frame* frame, wl_output*) {
    constexpr uint32_t kSetParent = 1;  // xdg_toplevel.set_parent, which takes an xdg_toplevel
    auto* toplevel = reinterpret_cast<wl_proxy*>(libdecor_frame_get_xdg_toplevel(frame));
    wl_proxy_marshal_flags(toplevel, kSetParent, nullptr, wl_proxy_get_version(toplevel), 0,
                           libdecor_frame_get_xdg_surface(frame));
}
