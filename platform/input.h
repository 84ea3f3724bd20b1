// The rules of input, written once for every backend. A backend only
// translates what its system reports (SDL scancodes, xkb keycodes, Win32
// scan codes, the browser's KeyboardEvent.code) into the neutral events
// below and hands them to its TInputPolicy, which turns them into what the
// window and the boxes receive.
//
// The rules:
//  - the keys 4, 5 and 6 count by their place on the keyboard, top row or
//    keypad: they give "4", "5" and "6" under any layout (on AZERTY the top
//    row types ' ( - without Shift), with Shift or not, with Num Lock on or
//    off; the arrows Left, Down and Right give "4", "5" and "6" as well;
//    a held key gives one character per repeat;
//  - Return, Tab, Backspace, Escape and Space are named by their place;
//    every other key gives the text it types;
//  - a key pressed with Ctrl, (left) Alt or Super held is a desktop
//    shortcut and gives nothing; AltGr, which types characters on many
//    layouts, is no such chord;
//  - in a message box Return, Space and Escape close it, pressed afresh
//    (a held Return's repeats do not close the box it opened); nothing
//    typed there reaches the game's window; while a box is open, every key
//    is the box's, wherever the keyboard is;
//  - Space clicks the focused button when it comes up, but only if it went
//    down in the game's window: not the Space that closed a message box;
//  - on the desktop F11, and Alt+Return as players of Linux and Windows
//    expect, take the game's window into fullscreen and back (pressed
//    afresh: a held key does not flicker). In a browser both are the
//    browser's own, and the page has a button instead.
//
// A gamepad's buttons become the same presses (gamepad.h).
#pragma once
#include "backend.h"

// A key by its place on the keyboard, whatever the layout prints on it.
enum class TKey {
    Other,             // goes by the text it types, if any
    Top4, Top5, Top6,  // the top row's 4, 5 and 6
    Pad4, Pad5, Pad6,  // the keypad's, Num Lock on or off
    Return,            // Return or the keypad's Enter
    Space,
    Escape,
    Tab,
    Backspace,
    Left,
    Right,
    Up,
    Down,
    F11,
};

enum class TKeyAction { Down, Repeat, Up };

// The modifiers held, as far as shortcuts go. Alt is the left one only:
// the right Alt is AltGr on many layouts and types characters, so a
// translator leaves it out (and the Ctrl that Windows makes up for it).
constexpr unsigned kModNone = 0, kModCtrl = 1, kModAlt = 2, kModSuper = 4;

struct TKeyEvent {
    TKey key = TKey::Other;
    TKeyAction action = TKeyAction::Down;
    unsigned mods = kModNone;  // kModCtrl, kModAlt, kModSuper
};

// Which of our windows has the keyboard.
enum class TKeyTarget { Other, Main, Box };

// Which window a key is for, from the one the system says has the
// keyboard. While a box is open the keys are the newest box's, as a modal
// box's are: also a key that reaches the game's window (a click there took
// the keyboard) or a surface the system has not yet said is ours. When the
// answer is not the focused window, the backend gives the box the keyboard
// back where its system lets it.
TKeyTarget KeyTarget(TKeyTarget focused, bool boxOpen);

// What the policy made of a key: whether the text the system makes of the
// same press (SDL's text event, Windows' WM_CHAR, xkb's UTF-8, the
// browser's KeyboardEvent.key) is to be typed.
enum class TKeyUse {
    Unused,  // none of ours (a shortcut, a key that plays no part): leave it to the system, type none of its text
    Typed,   // the key goes by its text: hand that on through Text
    Used,    // taken by its place: its text is not typed
};

// Whether the fullscreen keys are the game's (a desktop window) or the
// system's (a browser tab, where F11 is the browser's).
enum class TFullscreenKeys { Game, System };

class TInputPolicy {
public:
    explicit TInputPolicy(TFullscreenKeys fullscreen = TFullscreenKeys::Game) : fullscreen_(fullscreen) {}
    // Adds what the key means to the window that has the keyboard to `out`.
    TKeyUse Key(const TKeyEvent& key, TKeyTarget target, TEventQueue& out);
    // Text typed by a key the policy said goes by its text, or by an input
    // method: one character per code point, Latin-1 as it is, anything
    // beyond as '?'; control characters are no typing (their keys are named).
    void Text(unsigned codePoint, TKeyTarget target, TEventQueue& out);
    void Text(const char* utf8, TKeyTarget target, TEventQueue& out);
    // The keyboard went to a window not ours: a key held now comes up there.
    void KeyboardLost() { spaceWentDown_ = false; }

private:
    TKeyUse InBox(const TKeyEvent& key, TEventQueue& out);
    TKeyUse SpaceKey(const TKeyEvent& key, TKeyTarget target, TEventQueue& out);
    bool IsFullscreenKey(const TKeyEvent& key) const;

    TFullscreenKeys fullscreen_;
    bool spaceWentDown_ = false;  // in the game's window, not yet up
};
