#include "web_keys.h"

namespace {

struct TPlace {
    const char* code;
    TKey key;
};

constexpr TPlace kPlaces[] = {
    {"Digit4", TKey::Top4},      {"Digit5", TKey::Top5},        {"Digit6", TKey::Top6},
    {"Numpad4", TKey::Pad4},     {"Numpad5", TKey::Pad5},       {"Numpad6", TKey::Pad6},
    {"Enter", TKey::Return},     {"NumpadEnter", TKey::Return}, {"Space", TKey::Space},
    {"Escape", TKey::Escape},    {"Tab", TKey::Tab},            {"Backspace", TKey::Backspace},
    {"ArrowLeft", TKey::Left},   {"ArrowRight", TKey::Right},   {"ArrowUp", TKey::Up},
    {"ArrowDown", TKey::Down},   {"F11", TKey::F11},
};

unsigned Mods(const TWebKey& key) {
    if (key.altGraph) return kModNone;  // the Ctrl and Alt that come with AltGr are none
    return (key.ctrl ? kModCtrl : 0) | (key.alt ? kModAlt : 0) | (key.meta ? kModSuper : 0);
}

TKeyAction Action(const TWebKey& key) {
    if (!key.down) return TKeyAction::Up;
    return key.repeat ? TKeyAction::Repeat : TKeyAction::Down;
}

// KeyboardEvent.key is a name ("Shift", "F5") unless it is one character.
bool IsOneCodePoint(const std::string& text) {
    if (text.empty()) return false;
    auto lead = static_cast<unsigned char>(text[0]);
    // UTF-8's lead byte gives the character's length: "é" starts with 0xC3 and has two bytes, so
    // it passes; "F5" starts below 0x80, so its two bytes fail.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return text.size() == length;
}

}  // namespace

TKey WebKeyPlace(const std::string& code) {
    for (const TPlace& p : kPlaces)
        if (code == p.code) return p.key;
    // Keys outside the table, such as "KeyA", still reach the policy, as Other.
    return TKey::Other;
}

bool TWebKeys::Translate(const TWebKey& key, TKeyTarget target, TEventQueue& out) {
    TKeyUse use = policy_.Key({WebKeyPlace(key.code), Action(key), Mods(key)}, target, out);
    // Tab gives the game's button the focus and goes on to the browser,
    // which moves its own on to the page's buttons (full screen): the
    // game's focus ring is one stop of the page's.
    if (WebKeyPlace(key.code) == TKey::Tab) return false;
    if (use == TKeyUse::Typed && key.down && IsOneCodePoint(key.key)) {
        policy_.Text(key.key.c_str(), target, out);
        return true;
    }
    return use == TKeyUse::Used;
}
