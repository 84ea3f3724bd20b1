// Gamepads on Linux through SDL's game-controller subsystem and its
// database of pads, which need no SDL video: SDL is the pad library here,
// below both desktops, and nothing here touches its video. The SDL desktop
// and the native Wayland backend both read their pads here, into the
// neutral state of pad_state.h. SDL reads the devices only when asked; a
// watch of our own (device_watch.h) says when, so nothing runs while no pad
// is there and nothing is plugged in.
#pragma once
#include <SDL.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "backend.h"
#include "device_watch.h"

// What a game controller holds now, as the core reads pads.
TPadState SdlPadState(SDL_GameController* controller);

class TSdlPads {
public:
    // `wake` ends the UI thread's sleep; it is called from another thread.
    // Without pads (no subsystem, no thread to watch them) the game plays on.
    explicit TSdlPads(std::function<void()> wake);
    ~TSdlPads();
    TSdlPads(const TSdlPads&) = delete;
    TSdlPads& operator=(const TSdlPads&) = delete;

    // UI thread, each round: once something may have changed, reads the
    // pads and adds a Pad event to `out` for each that did (all released
    // for one that went).
    void Poll(TEventQueue& out);

private:
    struct Pad {
        SDL_GameController* controller;
        TPadState state;
    };
    void Changed();
    static int SDLCALL Plugged(void* self, SDL_Event* event);

    const std::function<void()> wake_;
    std::atomic<bool> changed_{true};
    bool open_ = false;  // the subsystem is up
    std::map<SDL_JoystickID, Pad> pads_;
    std::set<SDL_JoystickID> asked_;  // plugged in, and SDL asked whether each is a pad
    std::unique_ptr<TDeviceWatch> watch_;  // last: its thread calls Changed
};
