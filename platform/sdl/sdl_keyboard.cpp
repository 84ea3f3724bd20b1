/*
 * Turns each SDL key event into a place, an action and modifier bits, and lets policy_ decide what
 * they mean. The answer to a press is kept in dropNextText_, which settles whether the text event
 * after it is passed on or swallowed, so events must arrive here in SDL's order.
 */
#include "sdl_keyboard.h"

namespace {

struct TPlace {
    SDL_Scancode code;
    TKey key;
};

// Scancodes name positions, not characters: Top4 is the same key on a French layout, where it
// types an apostrophe.
constexpr TPlace kPlaces[] = {
    {SDL_SCANCODE_4, TKey::Top4},          {SDL_SCANCODE_5, TKey::Top5},
    {SDL_SCANCODE_6, TKey::Top6},          {SDL_SCANCODE_KP_4, TKey::Pad4},
    {SDL_SCANCODE_KP_5, TKey::Pad5},       {SDL_SCANCODE_KP_6, TKey::Pad6},
    {SDL_SCANCODE_RETURN, TKey::Return},   {SDL_SCANCODE_KP_ENTER, TKey::Return},
    {SDL_SCANCODE_SPACE, TKey::Space},     {SDL_SCANCODE_ESCAPE, TKey::Escape},
    {SDL_SCANCODE_TAB, TKey::Tab},         {SDL_SCANCODE_BACKSPACE, TKey::Backspace},
    {SDL_SCANCODE_LEFT, TKey::Left},       {SDL_SCANCODE_RIGHT, TKey::Right},
    {SDL_SCANCODE_UP, TKey::Up},           {SDL_SCANCODE_DOWN, TKey::Down},
    {SDL_SCANCODE_F11, TKey::F11},
};

// SDL's right Alt is left out: it is AltGr on many layouts (KMOD_MODE too).
unsigned Mods(Uint16 mod) {
    return (mod & KMOD_CTRL ? kModCtrl : 0) | (mod & KMOD_LALT ? kModAlt : 0) | (mod & KMOD_GUI ? kModSuper : 0);
}

}  // namespace

TKeyAction TKeyboard::Action(const SDL_KeyboardEvent& key) const {
    // Tested first, so systemRepeats_ cannot turn a release into a repeat.
    if (key.type == SDL_KEYUP) return TKeyAction::Up;
    // Either sign is enough: repeat 0 with systemRepeats_ true still gives Repeat.
    return key.repeat || systemRepeats_ ? TKeyAction::Repeat : TKeyAction::Down;
}

TKey SdlKeyPlace(SDL_Scancode place) {
    for (const TPlace& p : kPlaces)
        if (p.code == place) return p.key;
    return TKey::Other;
}

void TKeyboard::Translate(const SDL_Event& e, TKeyTarget target, TEventQueue& out) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            TKeyEvent key{SdlKeyPlace(e.key.keysym.scancode), Action(e.key), Mods(e.key.keysym.mod)};
            TKeyUse use = policy_.Key(key, target, out);
            // SDL sends a press's text right after the press itself.
            if (e.type == SDL_KEYDOWN) dropNextText_ = use != TKeyUse::Typed;
            break;
        }
        case SDL_TEXTINPUT:
            // Cleared on use, so one press drops at most one text event.
            if (dropNextText_) dropNextText_ = false;
            else policy_.Text(e.text.text, target, out);
            break;
        default: break;
    }
}
