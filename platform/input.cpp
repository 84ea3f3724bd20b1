/*
 * Turns key presses and typed text into events on the caller's queue. Key updates the Space state
 * first, then offers the press to an open box, the fullscreen keys and the table of named keys, in
 * that order. Only on Typed should the caller pass the press's text to Text; otherwise a 4 would
 * arrive twice, by place and by text.
 */
#include "input.h"

namespace {

// What a named key gives the game's window when it goes down or repeats.
struct TKeyMeaning {
    TKey key;
    TInputEvent::Kind kind;
    char ch;
};

constexpr TKeyMeaning kMeanings[] = {
    {TKey::Top4, TInputEvent::Char, '4'},     {TKey::Pad4, TInputEvent::Char, '4'},
    {TKey::Left, TInputEvent::Char, '4'},     {TKey::Top5, TInputEvent::Char, '5'},
    {TKey::Pad5, TInputEvent::Char, '5'},     {TKey::Down, TInputEvent::Char, '5'},
    {TKey::Top6, TInputEvent::Char, '6'},     {TKey::Pad6, TInputEvent::Char, '6'},
    {TKey::Right, TInputEvent::Char, '6'},    {TKey::Return, TInputEvent::Return, 0},
    {TKey::Tab, TInputEvent::Tab, 0},         {TKey::Space, TInputEvent::Char, ' '},
    {TKey::Backspace, TInputEvent::Char, '\b'}, {TKey::Escape, TInputEvent::Char, '\x1b'},
};

const TKeyMeaning* MeaningOf(TKey key) {
    for (const TKeyMeaning& m : kMeanings)
        if (m.key == key) return &m;
    return nullptr;
}

bool ClosesBox(TKey key) { return key == TKey::Return || key == TKey::Space || key == TKey::Escape; }

}  // namespace

TKeyTarget KeyTarget(TKeyTarget focused, bool boxOpen) { return boxOpen ? TKeyTarget::Box : focused; }

TKeyUse TInputPolicy::Key(const TKeyEvent& key, TKeyTarget target, TEventQueue& out) {
    // Runs before any return below, so a Space pressed in a box clears the flag and its release,
    // after the box has closed, clicks nothing. Repeats leave the flag alone.
    if (key.key == TKey::Space && key.action != TKeyAction::Repeat) {
        bool clicks = key.action == TKeyAction::Up && spaceWentDown_ && target == TKeyTarget::Main;
        spaceWentDown_ = key.action == TKeyAction::Down && target == TKeyTarget::Main && key.mods == kModNone;
        if (clicks) out.Push(TInputEvent::SpaceUp);
    }
    if (target == TKeyTarget::Box) return InBox(key, out);
    // Must precede the modifier test, which would turn Alt+Return away as a shortcut.
    if (IsFullscreenKey(key)) {
        if (key.action == TKeyAction::Down && target == TKeyTarget::Main) out.Push(TInputEvent::ToggleFullscreen);
        return TKeyUse::Used;
    }
    if (key.action == TKeyAction::Up) return key.key == TKey::Space ? TKeyUse::Used : TKeyUse::Unused;
    if (key.mods != kModNone) return TKeyUse::Unused;  // a desktop shortcut
    const TKeyMeaning* meaning = MeaningOf(key.key);
    // Up has no row in the table, so it ends here as Unused.
    if (!meaning) return key.key == TKey::Other ? TKeyUse::Typed : TKeyUse::Unused;
    if (target == TKeyTarget::Main) out.Push(meaning->kind, meaning->ch);
    return TKeyUse::Used;
}

bool TInputPolicy::IsFullscreenKey(const TKeyEvent& key) const {
    if (fullscreen_ != TFullscreenKeys::Game) return false;
    return (key.key == TKey::F11 && key.mods == kModNone) || (key.key == TKey::Return && key.mods == kModAlt);
}

TKeyUse TInputPolicy::InBox(const TKeyEvent& key, TEventQueue& out) {
    if (!ClosesBox(key.key)) return TKeyUse::Unused;
    // Repeats and releases are taken too, but close nothing.
    if (key.action == TKeyAction::Down) out.Push(TInputEvent::CloseBox);
    return TKeyUse::Used;
}

void TInputPolicy::Text(unsigned codePoint, TKeyTarget target, TEventQueue& out) {
    if (target != TKeyTarget::Main || codePoint < 32 || codePoint == 127) return;
    out.Push(TInputEvent::Char, codePoint < 256 ? char(codePoint) : '?');
}

void TInputPolicy::Text(const char* utf8, TKeyTarget target, TEventQueue& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        unsigned cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        // Keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and the next byte makes
        // it 0xE9.
        if (extra) cp &= 0x3F >> extra;
        ++p;
        // The terminating zero is no continuation byte, so a sequence cut short ends here without
        // reading past the string.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        Text(cp, target, out);
    }
}
