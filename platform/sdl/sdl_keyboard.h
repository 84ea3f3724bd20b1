// Keys and typed text from SDL, translated for the input policy (input.h):
// a key by its scancode, the modifiers SDL reports, and the text SDL sends
// right after a press.
#pragma once
#include <SDL.h>

#include "input.h"

// A key's place as SDL's scancode says it.
TKey SdlKeyPlace(SDL_Scancode place);

class TKeyboard {
public:
    // Takes a key-down, key-up or text event meant for `target` and adds
    // what it means to `out`; other events are left alone.
    void Translate(const SDL_Event& e, TKeyTarget target, TEventQueue& out);
    void KeyboardLost() { policy_.KeyboardLost(); }
    // Whether the system's event read last repeats a held key, whatever SDL
    // makes of it: the key-downs SDL makes of that event are repeats.
    void SystemRepeats(bool repeats) { systemRepeats_ = repeats; }

private:
    TKeyAction Action(const SDL_KeyboardEvent& key) const;

    TInputPolicy policy_;
    bool systemRepeats_ = false;
    // The last press went by its place, or was a chord: the text SDL sends
    // for that same press is not typed.
    bool dropNextText_ = false;
};
