#include "wayland_backend.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client.h"
#include "own_process.h"
#include "viewporter-client.h"
#include "wayland_backend_state.h"

namespace {

const char* const kDisplayLost = "the display has gone away (the Wayland compositor closed the connection)";

std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

// The compositor's own words on the request it refused, as libwayland
// reports them ("xdg_wm_base@17: error 4: <words>"): they go into the
// game's one line instead of a line of their own. Whatever else libwayland
// says still goes to stderr.
std::string& RefusalWords() {
    static std::string words;
    return words;
}

void KeepRefusalWords(const char* format, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    const char* error = std::strstr(line, ": error ");
    const char* words = error ? std::strstr(error + 8, ": ") : nullptr;
    if (!words) {
        std::fputs(line, stderr);
        return;
    }
    RefusalWords().assign(words + 2, std::strcspn(words + 2, "\n"));
}

}  // namespace

WaylandBackend::WaylandBackend(wl_display* display, std::unique_ptr<TFdSleep> sleep) : sleep_(std::move(sleep)) {
    CatchEndSignals();
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    display_.display = display;
    registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(registry_, &kRegistryEvents, this);
    // The globals, then what binding them brought (the outputs' scales,
    // the seat's abilities).
    // A compositor that goes away meanwhile is said to have, not to lack them.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
        throw TPlatformError("cannot open a window: " + LossReason(false));
    if (!display_.compositor || !display_.shm)
        throw TPlatformError("cannot open a window: the Wayland compositor offers no windows of shared memory");
    display_.decor = libdecor_new(display, &kDecorEvents);
    if (!display_.decor) throw TPlatformError("cannot open a window: the window frames cannot be drawn");
    LoadCursor();
    pads_ = std::make_unique<TSdlPads>([this] { sleep_->Wake(); });
}

WaylandBackend::~WaylandBackend() {
    CloseWindow();
    pads_.reset();
    if (cursorSurface_) wl_surface_destroy(cursorSurface_);
    if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
    ForgetKeymap();
    if (xkb_) xkb_context_unref(xkb_);
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (pointer_) wl_pointer_destroy(pointer_);
    if (seat_) wl_seat_destroy(seat_);
    // libdecor 0.1's frame plugin, its setup cut short by a compositor that
    // went away before any window opened, destroys objects it never made
    // (a crash at the end): its few objects are left to the process's end.
    if (display_.decor && !(lost_ && !windowOpened_)) libdecor_unref(display_.decor);
    for (auto& [name, output] : outputs_) wl_output_destroy(output);
    if (display_.fractionalScales) wp_fractional_scale_manager_v1_destroy(display_.fractionalScales);
    if (display_.viewporter) wp_viewporter_destroy(display_.viewporter);
    if (display_.shm) wl_shm_destroy(display_.shm);
    if (display_.compositor) wl_compositor_destroy(display_.compositor);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_.display);
}

void WaylandBackend::OpenWindow(TForm& form) {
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
    // Lost once the window showed (its first word came, and its picture
    // with it), the display went away under a window that was open.
    windowOpened_ = windowOpened_ || window_->Configured();
    if (lost_ && window_->Configured()) throw TPlatformError(LossReason(true));
    if (lost_) throw TPlatformError("cannot open a window: " + LossReason(false));
}

void WaylandBackend::CloseWindow() {
    boxes_.clear();  // above the game window, and owned by it
    window_.reset();
    form_ = nullptr;
    // Destroy requests wait in the client's buffer; the flush sends them now, even if no Exchange
    // follows.
    if (!lost_) wl_display_flush(display_.display);
}

void WaylandBackend::Present(TSurface& surface, const std::vector<TRect>& changed) {
    if (!window_ || lost_ || changed.empty()) return;
    window_->Show(surface, changed);
}

bool WaylandBackend::PollEvent(TInputEvent& event) {
    endSignal_.QueueOnce(pending_);
    if (pending_.Empty()) {
        Exchange(0);
        RepeatIfDue();
        if (window_ && !lost_) window_->RetryFullscreenIfDue();
        pads_->Poll(pending_);
    }
    if (lost_ && !lossReported_) {
        lossReported_ = true;
        throw TPlatformError(LossReason(true));
    }
    return pending_.Pop(event);
}

void WaylandBackend::WaitForEvent(TMicros deadline) {
    if (repeatCode_) deadline = std::min(deadline, repeatNext_);
    if (window_) deadline = std::min(deadline, window_->FullscreenRetryAt());
    TMicros left = deadline == kNever ? kNever : deadline - clock_.Now();
    if (left <= 0 || lost_ || EndSignalArrived()) return;
    Exchange(left);
}

// Sends what we asked for, takes what the compositor has sent (waiting
// for it up to `left`, or for a wake, an alarm or an end signal) and
// runs its events.
void WaylandBackend::Exchange(TMicros left) {
    wl_display* d = display_.display;
    if (lost_) return;
    // Preparing to read fails while events are still queued, so those are dispatched first. Once
    // it succeeds it must be matched by one read or one cancel, which is why both outcomes of the
    // wait below end in one of them.
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0) return Lose();
    // Listeners run by the loop above may already have queued input; sleeping now would hold it
    // back.
    if (!pending_.Empty()) left = 0;
    wl_display_flush(d);
    int fd = wl_display_get_fd(d);
    bool readable = left == 0 ? HasInput(fd) : sleep_->Sleep(fd, left);
    if (!readable) wl_display_cancel_read(d);
    else if (wl_display_read_events(d) < 0) return Lose();
    if (wl_display_dispatch_pending(d) < 0) Lose();
}

// Why the connection ended, in a player's words: the compositor refused a
// request (a protocol error: the interface, its code and the compositor's
// words), or it went away (`shown`: while the game's window showed).
std::string WaylandBackend::LossReason(bool shown) const {
    // libwayland gives EPROTO for an error of any interface but the
    // connection's own (wl_display's: EINVAL and the like); the
    // interface is known for both.
    wl_display* d = display_.display;
    const wl_interface* interface = nullptr;
    uint32_t code = wl_display_get_protocol_error(d, &interface, nullptr);
    if (wl_display_get_error(d) != EPROTO && !interface)
        return shown ? kDisplayLost : "the Wayland compositor closed the connection";
    std::string what = interface ? interface->name : "a destroyed object's";
    what += " error " + std::to_string(code);
    if (!RefusalWords().empty()) what += ": " + RefusalWords();
    return "the Wayland compositor refused a request (" + what + ") and closed the connection";
}

bool WaylandBackend::HasInput(int fd) {
    // A hangup also makes poll return a positive count, so the read goes ahead and finds the
    // connection lost.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

libdecor_interface WaylandBackend::kDecorEvents = {
    // libdecor's own words would say nothing to a player; a window
    // without its frame still plays.
    [](libdecor*, libdecor_error, const char*) {},
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

std::unique_ptr<TBackend> MakeWaylandBackend() {
    // A display named by a bare name lies in XDG_RUNTIME_DIR; without it,
    // libwayland would only complain in its own words.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (DisplayName()[0] != '/' && !std::getenv("WAYLAND_SOCKET") && !(runtimeDir && *runtimeDir))
        throw TPlatformError("cannot open a window: the Wayland display \"" + DisplayName() +
                             "\" cannot be found, since XDG_RUNTIME_DIR is not set");
    wl_log_set_handler_client(KeepRefusalWords);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) throw TPlatformError("cannot open a window: the display \"" + DisplayName() + "\" cannot be reached");
    std::unique_ptr<TFdSleep> sleep = MakeFdSleep();
    if (!sleep) {
        wl_display_disconnect(display);
        throw TPlatformError("cannot open a window: the system gives no means to wait for it");
    }
    return std::make_unique<WaylandBackend>(display, std::move(sleep));
}
