// Keys in a browser, translated for the input policy (input.h): the page
// hands over each keydown and keyup as the browser reports it, and holds
// no rule of its own. Plain data in and out, so a table of presses checks
// it on any build.
#pragma once
#include <string>

#include "input.h"

// A KeyboardEvent, as far as the game reads it.
struct TWebKey {
    std::string code;  // KeyboardEvent.code: the key's place ("Digit4", "Numpad4", "ArrowLeft")
    std::string key;   // KeyboardEvent.key: what it types ("'" on AZERTY's 4), or its name ("Enter")
    bool down = true;
    bool repeat = false;
    bool ctrl = false, alt = false, meta = false;
    bool altGraph = false;  // AltGr held (the browser reports it with Ctrl and Alt on Windows)
};

// A key's place as KeyboardEvent.code names it.
TKey WebKeyPlace(const std::string& code);

class TWebKeys {
public:
    // Adds what the key means to the window with the keyboard to `out`.
    // True when the page is to keep the key from the browser (no scrolling,
    // no find-as-you-type); a shortcut stays the browser's.
    bool Translate(const TWebKey& key, TKeyTarget target, TEventQueue& out);

private:
    TInputPolicy policy_{TFullscreenKeys::System};  // F11 and Alt+Return are the browser's
};
