// Keys and typed text from SDL, turned into the window's input.
//
// The keys 4, 5 and 6 count by their place on the keyboard, top row or
// keypad: they give "4", "5" and "6" under any layout (on AZERTY the top row
// types ' ( - without Shift), with Shift or not, with Num Lock on or off.
// Every other key gives the text it types. A key pressed with Ctrl, Alt or
// Super held is a desktop shortcut and gives nothing; AltGr, which types
// characters on many layouts, is no such chord.
#pragma once
#include <SDL.h>

#include "backend.h"

// Which of our windows an event belongs to.
enum class TKeyTarget { Other, Main, Box };

class TKeyboard {
public:
    // Takes a key-down, key-up or text event meant for `target` and adds
    // what it means to `out`; other events are left alone.
    void Translate(const SDL_Event& e, TKeyTarget target, TEventQueue& out);

private:
    void Key(const SDL_KeyboardEvent& key, TKeyTarget target, TEventQueue& out);
    void Text(const SDL_TextInputEvent& text, TKeyTarget target, TEventQueue& out);

    // The last key press gave its character itself, or was a chord: the
    // text SDL sends for that same press is not wanted.
    bool dropNextText_ = false;
    // Space clicks the focused button when it comes up, but only if it went
    // down in the main window: not the Space that closed a message box.
    bool spaceWentDown_ = false;
};
