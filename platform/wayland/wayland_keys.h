// Keys on native Wayland, turned into the window's input: plain data in
// (what xkbcommon makes of the compositor's key codes), plain data out, so
// a table of presses can check them without a compositor.
//
// The keys 4, 5 and 6 count by their place on the keyboard, top row or
// keypad: they give "4", "5" and "6" under any layout (on AZERTY the top row
// types ' ( - without Shift), with Shift or not, with Num Lock on or off.
// Every other key gives the text it types. A key pressed with Ctrl, left
// Alt or Super held is a desktop shortcut and gives nothing; AltGr, which
// types characters on many layouts, is no such chord.
#pragma once
#include <cstdint>
#include <string>

#include "backend.h"

// Which of our windows has the keyboard.
enum class TWaylandKeyTarget { Other, Main, Box };

// One press, repeat or release, as xkbcommon reads it.
struct TWaylandKey {
    std::uint32_t code = 0;  // the evdev key code: the key's place
    std::uint32_t sym = 0;   // the keysym the layout gives it now
    std::string text;        // what it types now (UTF-8), if anything
    bool down = true;
    bool repeat = false;   // made by the key held down
    bool ctrl = false;     // either Ctrl held
    bool leftAlt = false;  // the left Alt key held (the right one is AltGr on many layouts)
    bool logo = false;     // Super held
};

class TWaylandKeys {
public:
    // Adds what a key means to the window with the keyboard to `out`.
    void Translate(const TWaylandKey& key, TWaylandKeyTarget target, TEventQueue& out);

private:
    // Space clicks the focused button when it comes up, but only if it went
    // down in the main window: not the Space that closed a message box.
    bool spaceWentDown_ = false;
};
