// The native Wayland backend's state, shared by its files (one concern
// each, as in SDL's video drivers):
//   wayland_backend.cpp   the connection, the loop, the game window
//   wayland_registry.cpp  the compositor's globals: outputs and their
//                         scales, the seat and what it offers
//   wayland_keyboard.cpp  the keyboard: keymap, repeats, the keys through
//                         wayland_keys.h
//   wayland_pointer.cpp   the mouse: its cursor, buttons on the windows
//   wayland_boxes.cpp     help boxes as small toplevels of their own
//
// Features:
//  [x] Window: the scene as the core's view fits it (scene_view.h), crisp blocks of the compositor's scale (fractional ones too) at the window's own size, centred and black around at any other
//  [x] Frame: libdecor's, whose close button closes the game; resized or maximised at will
//  [x] Fullscreen: F11 and Alt+Return, and back exactly as before (its size to the pixel, or maximised)
//  [x] Keys: 4, 5 and 6 by their place, the arrows, Return, Tab, Space, Backspace, Escape, through the compositor's keymap (wayland_keys.h); typed characters; a held key's repeats at the compositor's pace
//  [x] Mouse: the left button, mapped to the scene's pixels by the view
//  [x] Gamepads: through SDL, which needs no video for them (linux/pads_sdl.h)
//  [x] Help boxes: small toplevels of their own, children of the game window (kept above it; centred on it where the compositor does so), a close button alone on their frames; closed by OK, Return, Space, Escape or that button; a closed box's surface is destroyed, so the keyboard goes back to the window beneath it
//  [x] Exact waits: the UI thread sleeps on the compositor's connection (linux/fd_sleep.h), waking for a worker, a timer's alarm or an end signal
//  [x] Alarms (clock.h, TAlarm): the timers' timerfds in that sleep
//  [x] End signals: SIGTERM, SIGINT and SIGHUP close the game window
//  [x] A compositor that goes away, or refuses a request, ends the game with a platform error that says which
//  [ ] Placing the window: Wayland leaves it to the compositor
//  [ ] The window's icon
//  [ ] Mouse: the right and middle buttons, the wheel; touch
#pragma once
#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "box_picture.h"
#include "form.h"
#include "linux/fd_sleep.h"
#include "linux/pads_sdl.h"
#include "own_process.h"
#include "wayland_keys.h"
#include "wayland_window.h"

class WaylandBackend : public TBackend {
public:
    WaylandBackend(wl_display* display, std::unique_ptr<TFdSleep> sleep);
    ~WaylandBackend() override;

    TClock& Clock() override { return clock_; }
    void OpenWindow(TForm& form) override;
    void CloseWindow() override;
    void Present(TSurface& surface, const std::vector<TRect>& changed) override;
    bool PollEvent(TInputEvent& event) override;
    void WaitForEvent(TMicros deadline) override;
    void Wake() override { sleep_->Wake(); }
    std::unique_ptr<TAlarm> MakeAlarm() override { return sleep_->MakeAlarm(); }
    void OpenMessageBox(const std::string& caption, const std::string& text) override;
    void CloseMessageBox() override;
    void ToggleFullscreen() override {
        if (window_ && !lost_) window_->ToggleFullscreen();
    }

private:
    static constexpr TMicros kConfigureWait = 5000000;

    // A help box: its face and the window that shows it.
    struct Box {
        std::unique_ptr<TBoxPicture> picture;
        std::unique_ptr<TWaylandWindow> window;
    };

    // The connection (wayland_backend.cpp): sends what we asked for, takes
    // what the compositor has sent (waiting for it up to `left`, or for a
    // wake, an alarm or an end signal) and runs its events.
    void Exchange(TMicros left);
    static bool HasInput(int fd);
    void Lose() { lost_ = true; }
    std::string LossReason(bool shown) const;
    // Globals (wayland_registry.cpp).
    void Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void Unbind(uint32_t name);
    void OutputScale(wl_output* output, int scale);
    void OutputsChanged();
    void SeatAbilities(uint32_t abilities);
    // Keys (wayland_keyboard.cpp).
    void Keymap(uint32_t format, int fd, uint32_t size);
    void ForgetKeymap();
    TKeyTarget TargetOf(const wl_surface* surface) const;
    TKeyTarget KeyboardTarget() const;
    TWaylandKey Read(uint32_t code, bool down, bool repeat) const;
    bool Active(const char* modifier) const;
    void Key(uint32_t code, bool down);
    void RepeatIfDue();
    void Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void KeyboardLeft();
    // The mouse (wayland_pointer.cpp).
    void LoadCursor();
    void PointerEntered(uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    void PointerMoved(wl_fixed_t x, wl_fixed_t y);
    void Button(uint32_t button, bool down);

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
    bool windowOpened_ = false;  // a window has had the compositor's first word on its size
    bool lossReported_ = false;  // and the game has been told
    TEndSignalClose endSignal_;
    std::unique_ptr<TSdlPads> pads_;  // through SDL, without its video
    TEventQueue pending_;

    // Listeners, each in the file of its concern.
    static WaylandBackend& Of(void* data) { return *static_cast<WaylandBackend*>(data); }
    static libdecor_interface kDecorEvents;
    static const wl_registry_listener kRegistryEvents;
    static const wl_output_listener kOutputEvents;
    static const wl_seat_listener kSeatEvents;
    static const wl_keyboard_listener kKeyboardEvents;
    static const wl_pointer_listener kPointerEvents;
};
