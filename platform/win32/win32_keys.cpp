#include "win32_keys.h"

namespace {

struct TPlace {
    unsigned scanCode;
    bool extended;
    TKey key;
};

// The arrow keys share the keypad's codes, marked extended.
constexpr TPlace kPlaces[] = {
    {0x05, false, TKey::Top4},   {0x06, false, TKey::Top5},   {0x07, false, TKey::Top6},
    {0x4B, false, TKey::Pad4},   {0x4C, false, TKey::Pad5},   {0x4D, false, TKey::Pad6},
    {0x1C, false, TKey::Return}, {0x1C, true, TKey::Return},  {0x39, false, TKey::Space},
    {0x01, false, TKey::Escape}, {0x0F, false, TKey::Tab},    {0x0E, false, TKey::Backspace},
    {0x4B, true, TKey::Left},    {0x4D, true, TKey::Right},   {0x48, true, TKey::Up},
    {0x50, true, TKey::Down},    {0x57, false, TKey::F11},
};

unsigned Mods(const TWin32Held& held) {
    bool ctrlOfItsOwn = held.control && !held.rightAlt;  // the Ctrl that comes with AltGr is none
    return (ctrlOfItsOwn ? kModCtrl : 0) | (held.leftAlt ? kModAlt : 0) | (held.win ? kModSuper : 0);
}

}  // namespace

TKey Win32KeyPlace(unsigned scanCode, bool extended) {
    for (const TPlace& p : kPlaces)
        if (p.scanCode == scanCode && p.extended == extended) return p.key;
    return TKey::Other;
}

bool TWin32Keys::Key(unsigned scanCode, bool extended, TKeyAction action, const TWin32Held& held,
                     TEventQueue& out) {
    TKeyUse use = policy_.Key({Win32KeyPlace(scanCode, extended), action, Mods(held)}, TKeyTarget::Main, out);
    if (action != TKeyAction::Up) typeChars_ = use == TKeyUse::Typed;
    // A chord still goes through: Windows makes its system menu and
    // shortcuts of it; its characters are dropped.
    return use != TKeyUse::Used;
}

void TWin32Keys::Char(unsigned code, TEventQueue& out) {
    if (!typeChars_) return;
    if (code >= 0xDC00 && code < 0xE000) return;  // the second half of a pair: one '?' was enough
    policy_.Text(code, TKeyTarget::Main, out);
}
