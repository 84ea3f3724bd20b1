/*
 * Turns a key event into calls on the input policy. The key's place comes from its evdev code, so
 * game keys stay put whatever the layout, while the text comes from the layout. A code not in the
 * table becomes Other and still reaches the policy.
 */
#include "wayland_keys.h"

#include <linux/input-event-codes.h>

namespace {

struct TPlace {
    std::uint32_t code;
    TKey key;
};

constexpr TPlace kPlaces[] = {
    {KEY_4, TKey::Top4},           {KEY_5, TKey::Top5},         {KEY_6, TKey::Top6},
    {KEY_KP4, TKey::Pad4},         {KEY_KP5, TKey::Pad5},       {KEY_KP6, TKey::Pad6},
    {KEY_ENTER, TKey::Return},     {KEY_KPENTER, TKey::Return}, {KEY_SPACE, TKey::Space},
    {KEY_ESC, TKey::Escape},       {KEY_TAB, TKey::Tab},        {KEY_BACKSPACE, TKey::Backspace},
    {KEY_LEFT, TKey::Left},        {KEY_RIGHT, TKey::Right},    {KEY_UP, TKey::Up},
    {KEY_DOWN, TKey::Down},        {KEY_F11, TKey::F11},
};

TKeyAction Action(const TWaylandKey& key) {
    if (!key.down) return TKeyAction::Up;
    return key.repeat ? TKeyAction::Repeat : TKeyAction::Down;
}

}  // namespace

TKey WaylandKeyPlace(std::uint32_t code) {
    for (const TPlace& p : kPlaces)
        if (p.code == code) return p.key;
    return TKey::Other;
}

void TWaylandKeys::Translate(const TWaylandKey& key, TKeyTarget target, TEventQueue& out) {
    unsigned mods = (key.ctrl ? kModCtrl : 0) | (key.leftAlt ? kModAlt : 0) | (key.logo ? kModSuper : 0);
    TKeyUse use = policy_.Key({WaylandKeyPlace(key.code), Action(key), mods}, target, out);
    // Text follows only when the policy answers Typed, and a release never types. Repeats count as
    // down, so a held letter types again each time.
    if (key.down && use == TKeyUse::Typed) policy_.Text(key.text.c_str(), target, out);
}
