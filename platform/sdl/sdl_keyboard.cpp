#include "sdl_keyboard.h"

#include "typed_text.h"

namespace {

// The digit a key gives by its place, or 0 for a key that goes by its text.
char DigitByPlace(SDL_Scancode place) {
    switch (place) {
        case SDL_SCANCODE_4:
        case SDL_SCANCODE_KP_4: return '4';
        case SDL_SCANCODE_5:
        case SDL_SCANCODE_KP_5: return '5';
        case SDL_SCANCODE_6:
        case SDL_SCANCODE_KP_6: return '6';
        default: return 0;
    }
}

// Ctrl, left Alt or Super held: a desktop shortcut. Right Alt is left out:
// on most layouts it is AltGr and types characters.
bool IsChord(Uint16 mod) { return (mod & (KMOD_CTRL | KMOD_LALT | KMOD_GUI)) != 0; }

}  // namespace

void TKeyboard::Translate(const SDL_Event& e, TKeyTarget target, TEventQueue& out) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(e.key, target, out); break;
        case SDL_TEXTINPUT: Text(e.text, target, out); break;
        default: break;
    }
}

void TKeyboard::Key(const SDL_KeyboardEvent& key, TKeyTarget target, TEventQueue& out) {
    const SDL_Keycode sym = key.keysym.sym;
    const bool chord = IsChord(key.keysym.mod);
    const char digit = DigitByPlace(key.keysym.scancode);
    // SDL sends a press's text right after the press itself.
    if (key.type == SDL_KEYDOWN) dropNextText_ = chord || digit;

    if (target == TKeyTarget::Box) {
        if (key.type == SDL_KEYDOWN &&
            (sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_SPACE || sym == SDLK_ESCAPE))
            out.Push(TInputEvent::CloseBox);
        return;
    }
    if (sym == SDLK_SPACE) {
        if (key.type == SDL_KEYDOWN && !key.repeat) spaceWentDown_ = target == TKeyTarget::Main;
        if (key.type == SDL_KEYUP && spaceWentDown_) {
            spaceWentDown_ = false;
            if (target == TKeyTarget::Main) out.Push(TInputEvent::SpaceUp);
        }
        return;
    }
    if (key.type == SDL_KEYUP || target != TKeyTarget::Main || chord) return;
    if (digit) {
        out.Push(TInputEvent::Char, digit);
        return;
    }
    // Keys that type a character but bring no text of their own.
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out.Push(TInputEvent::Return); break;
        case SDLK_TAB: out.Push(TInputEvent::Tab); break;
        case SDLK_BACKSPACE: out.Push(TInputEvent::Char, '\b'); break;
        case SDLK_ESCAPE: out.Push(TInputEvent::Char, '\x1b'); break;
        default: break;
    }
}

void TKeyboard::Text(const SDL_TextInputEvent& text, TKeyTarget target, TEventQueue& out) {
    if (dropNextText_) {
        dropNextText_ = false;
        return;
    }
    if (target != TKeyTarget::Main) return;
    ForEachCodePoint(text.text, [&](unsigned cp) { out.Push(TInputEvent::Char, WindowChar(cp)); });
}
