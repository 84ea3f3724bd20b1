// Keys on Windows, turned into the window's input: plain data in, plain
// data out, so the same table of presses can check them on any build.
//
// The keys 4, 5 and 6 count by their place on the keyboard, top row or
// keypad, under any layout and Num Lock state. A key pressed with Ctrl,
// left Alt or Win held is a shortcut and gives nothing. AltGr, which types
// characters on many layouts, is no such chord: Windows reports it as
// right Alt with a left Ctrl of its own making.
#pragma once
#include <optional>

#include "backend.h"

// The modifier keys held, as GetKeyState reports them.
struct TWin32Held {
    bool control = false;   // either Ctrl (AltGr brings one too)
    bool leftAlt = false;
    bool rightAlt = false;  // AltGr on layouts that have it
    bool win = false;       // either Windows key
};

// A key going down, by its scan code and extended flag (from the
// message's lParam). True for the keys that play by their place: no
// WM_CHAR is made for them, and `digit` is what the window receives, or 0
// for a chord.
bool Win32KeyByPlace(unsigned scanCode, bool extended, const TWin32Held& held, char& digit);

// A character Windows made of a key (WM_CHAR, one UTF-16 unit): what the
// window receives, if anything.
std::optional<TInputEvent> Win32TypedChar(unsigned code, const TWin32Held& held);
