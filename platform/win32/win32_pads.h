// Gamepads on Windows through XInput, loaded at run time: with no XInput
// DLL or no pad the game plays on, silently. XInput has no events, so the
// pads are polled, but only while one is connected; a device plugged in
// (WM_DEVICECHANGE) has them looked for a few times, and nothing else does:
// no pad, no polling.
#pragma once
#include "win32.h"  // first: <xinput.h> needs it

#include <xinput.h>

#include "backend.h"

class TXInputPads {
public:
    TXInputPads();
    ~TXInputPads();
    TXInputPads(const TXInputPads&) = delete;
    TXInputPads& operator=(const TXInputPads&) = delete;

    // UI thread: when Poll is due next (on the backend's clock); kNever
    // while there is nothing to poll.
    TMicros NextPoll() const { return next_; }
    // UI thread: at NextPoll or later, reads the pads and adds a Pad event
    // for each that changed (all released for one that went).
    void Poll(TMicros now, TEventQueue& out);
    // A device came or went: a pad may have, too.
    void DevicesChanged(TMicros now);

private:
    struct Slot {
        bool connected = false;
        DWORD packet = 0;  // XInput's count of changes
        TPadState state;
    };
    using GetState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

    HMODULE dll_ = nullptr;
    GetState getState_ = nullptr;
    Slot slots_[4];  // XInput's four users
    TMicros next_ = 0;  // at once: the pads there at start
    bool lookedAtStart_ = false;
    TMicros lookUntil_ = 0;  // until then the empty slots are looked at too
};
