// Keys on native Wayland, translated for the input policy (input.h): plain
// data in (what xkbcommon makes of the compositor's key codes), plain data
// out, so a table of presses can check them without a compositor.
#pragma once
#include <cstdint>
#include <string>

#include "input.h"

// One press, repeat or release, as xkbcommon reads it.
struct TWaylandKey {
    std::uint32_t code = 0;  // the evdev key code: the key's place
    std::string text;        // what it types now (UTF-8), if anything
    bool down = true;
    bool repeat = false;   // made by the key held down
    bool ctrl = false;     // either Ctrl held
    bool leftAlt = false;  // the left Alt key held (the right one is AltGr on many layouts)
    bool logo = false;     // Super held
};

// A key's place as evdev's code says it.
TKey WaylandKeyPlace(std::uint32_t code);

class TWaylandKeys {
public:
    // Adds what a key means to the window with the keyboard to `out`.
    void Translate(const TWaylandKey& key, TKeyTarget target, TEventQueue& out);
    void KeyboardLost() { policy_.KeyboardLost(); }

private:
    TInputPolicy policy_;
};
