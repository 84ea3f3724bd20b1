// Keys on Windows, translated for the input policy (input.h): plain data
// in, plain data out, so the same table of presses can check them on any
// build.
//
// A key comes as WM_KEYDOWN / WM_KEYUP (WM_SYS... with Alt) with its scan
// code, then, once TranslateMessage has made one of it, the character the
// layout types (WM_CHAR). AltGr, which types characters on many layouts,
// comes as right Alt with a left Ctrl of Windows' own making.
#pragma once
#include "input.h"

// The modifier keys held, as GetKeyState reports them.
struct TWin32Held {
    bool control = false;   // either Ctrl (AltGr brings one too)
    bool leftAlt = false;
    bool rightAlt = false;  // AltGr on layouts that have it
    bool win = false;       // either Windows key
};

// A key's place by its scan code and extended flag (from the message's lParam).
TKey Win32KeyPlace(unsigned scanCode, bool extended);

class TWin32Keys {
public:
    // A key going down, repeating or coming up in the game's window. True
    // when the character Windows would make of it is wanted: the message
    // then goes through TranslateMessage.
    bool Key(unsigned scanCode, bool extended, TKeyAction action, const TWin32Held& held, TEventQueue& out);
    // A character Windows made of a key (WM_CHAR, one UTF-16 unit).
    void Char(unsigned code, TEventQueue& out);
    void KeyboardLost() { policy_.KeyboardLost(); }

private:
    TInputPolicy policy_;
    bool typeChars_ = true;  // the last press goes by the text it types
};
