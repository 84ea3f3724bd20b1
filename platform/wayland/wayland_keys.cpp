#include "wayland_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "typed_text.h"

namespace {

// evdev's codes for the top-row and keypad 4, 5 and 6.
enum : std::uint32_t { kTop4 = 5, kTop5 = 6, kTop6 = 7, kPad4 = 75, kPad5 = 76, kPad6 = 77 };

// The digit a key gives by its place, or 0 for a key that goes by its text.
char DigitByPlace(std::uint32_t code) {
    switch (code) {
        case kTop4:
        case kPad4: return '4';
        case kTop5:
        case kPad5: return '5';
        case kTop6:
        case kPad6: return '6';
        default: return 0;
    }
}

bool ClosesBox(std::uint32_t sym) {
    return sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter || sym == XKB_KEY_space || sym == XKB_KEY_Escape;
}

// Control characters are no typing: the keys that make them are named.
void PushText(const std::string& text, TEventQueue& out) {
    ForEachCodePoint(text.c_str(), [&](unsigned cp) {
        if (cp >= 32 && cp != 127) out.Push(TInputEvent::Char, WindowChar(cp));
    });
}

}  // namespace

void TWaylandKeys::Translate(const TWaylandKey& key, TWaylandKeyTarget target, TEventQueue& out) {
    if (target == TWaylandKeyTarget::Box) {
        if (key.down && ClosesBox(key.sym)) out.Push(TInputEvent::CloseBox);
        return;
    }
    if (key.sym == XKB_KEY_space) {
        if (key.down && !key.repeat) spaceWentDown_ = target == TWaylandKeyTarget::Main;
        if (!key.down && spaceWentDown_) {
            spaceWentDown_ = false;
            if (target == TWaylandKeyTarget::Main) out.Push(TInputEvent::SpaceUp);
        }
        return;
    }
    bool chord = key.ctrl || key.leftAlt || key.logo;  // a desktop shortcut
    if (!key.down || target != TWaylandKeyTarget::Main || chord) return;
    if (char digit = DigitByPlace(key.code)) {
        out.Push(TInputEvent::Char, digit);
        return;
    }
    switch (key.sym) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter: out.Push(TInputEvent::Return); break;
        case XKB_KEY_Tab: out.Push(TInputEvent::Tab); break;
        case XKB_KEY_BackSpace: out.Push(TInputEvent::Char, '\b'); break;
        case XKB_KEY_Escape: out.Push(TInputEvent::Char, '\x1b'); break;
        default: PushText(key.text, out); break;
    }
}
