// One table of key presses for both keyboards the game reads: SDL's on the
// desktop (where SDL is built) and Windows' (its translation is plain data,
// so it runs on every build). A chord with Ctrl, left Alt or Super/Win
// gives nothing; AltGr types what the layout says, and the keys 4, 5 and 6
// still count by their place under it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "win32_keys.h"
#ifdef KELVARO_TEST_SDL_KEYS
#include "sdl_keyboard.h"
#endif

namespace {

enum Key { Top4, Top5, Top6, Pad5, Pad6, KeyE, KeyQ, KeyX };
enum Held : unsigned { None = 0, Shift = 1, Ctrl = 2, LeftAlt = 4, AltGr = 8, Super = 16, NumLock = 32 };

struct Press {
    const char* what;
    Key key;
    unsigned held;
    const char* text;      // what the layout types, UTF-8; nullptr: no text
    const char* received;  // by the game's window
};

const Press kPresses[] = {
    {"4", Top4, None, "4", "4"},
    {"fr: 4 types '", Top4, None, "'", "4"},
    {"Shift+6 types ^", Top6, Shift, "^", "6"},
    {"keypad 5, Num Lock on", Pad5, NumLock, "5", "5"},
    {"keypad 6, Num Lock off", Pad6, None, nullptr, "6"},
    {"x", KeyX, None, "x", "x"},

    {"lt: AltGr+4 types 4", Top4, AltGr, "4", "4"},
    {"de: AltGr+6 types \xc2\xac", Top6, AltGr, "\xc2\xac", "6"},
    {"AltGr+keypad 5", Pad5, AltGr | NumLock, "5", "5"},
    {"de: AltGr+q types @", KeyQ, AltGr, "@", "@"},
    {"fr: AltGr+e types \xe2\x82\xac", KeyE, AltGr, "\xe2\x82\xac", "?"},

    {"Ctrl+6", Top6, Ctrl, nullptr, ""},
    {"left Alt+6", Top6, LeftAlt, "6", ""},
    {"Super+6", Top6, Super, "6", ""},
    {"left Alt+keypad 5", Pad5, LeftAlt | NumLock, "5", ""},
    {"Ctrl+Shift+4", Top4, Ctrl | Shift, nullptr, ""},
    {"left Alt+x", KeyX, LeftAlt, "x", ""},
    {"Super+x", KeyX, Super, "x", ""},
    {"Ctrl+x", KeyX, Ctrl, nullptr, ""},
};

std::string Describe(const TEventQueue& events) {
    std::string out;
    for (const TInputEvent& e : events) out += e.kind == TInputEvent::Char ? std::string(1, e.ch) : "<other>";
    return out;
}

// The first code point of UTF-8 text.
unsigned FirstCodePoint(const char* text) {
    auto* p = reinterpret_cast<const unsigned char*>(text);
    if (*p < 0x80) return *p;
    int extra = *p >= 0xE0 ? 2 : 1;
    unsigned cp = *p & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

// ---- Windows ---------------------------------------------------------------------

unsigned ScanCode(Key key) {
    switch (key) {
        case Top4: return 0x05;
        case Top5: return 0x06;
        case Top6: return 0x07;
        case Pad5: return 0x4C;
        case Pad6: return 0x4D;
        case KeyE: return 0x12;
        case KeyQ: return 0x10;
        case KeyX: return 0x2D;
    }
    return 0;
}

// A press as Windows delivers it: the key goes down, then, unless it went
// by its place, the character the layout makes of it.
std::string OnWindows(const Press& p) {
    TWin32Held held;
    held.control = p.held & (Ctrl | AltGr);  // Windows' AltGr comes with a left Ctrl
    held.leftAlt = p.held & LeftAlt;
    held.rightAlt = p.held & AltGr;
    held.win = p.held & Super;
    TEventQueue out;
    char digit = 0;
    if (Win32KeyByPlace(ScanCode(p.key), false, held, digit)) {
        if (digit) out.Push(TInputEvent::Char, digit);
    } else if (p.text) {
        if (std::optional<TInputEvent> typed = Win32TypedChar(FirstCodePoint(p.text), held))
            out.Push(typed->kind, typed->ch);
    }
    return Describe(out);
}

TEST(KeyChords, OnWindows) {
    for (const Press& p : kPresses) EXPECT_EQ(OnWindows(p), p.received) << p.what;
}

// ---- SDL ---------------------------------------------------------------------------

#ifdef KELVARO_TEST_SDL_KEYS

SDL_Event KeyEvent(Uint32 type, const Press& p) {
    // Where each key is, and what SDL calls it (the same on every layout for these).
    const SDL_Scancode places[] = {SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_KP_5,
                                   SDL_SCANCODE_KP_6, SDL_SCANCODE_E, SDL_SCANCODE_Q, SDL_SCANCODE_X};
    const SDL_Keycode names[] = {SDLK_4, SDLK_5, SDLK_6, SDLK_KP_5, SDLK_KP_6, SDLK_e, SDLK_q, SDLK_x};
    Uint16 mod = 0;
    if (p.held & Shift) mod |= KMOD_LSHIFT;
    if (p.held & Ctrl) mod |= KMOD_LCTRL;
    if (p.held & LeftAlt) mod |= KMOD_LALT;
    if (p.held & AltGr) mod |= KMOD_RALT;
    if (p.held & Super) mod |= KMOD_LGUI;
    if (p.held & NumLock) mod |= KMOD_NUM;
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = places[p.key];
    e.key.keysym.sym = names[p.key];
    e.key.keysym.mod = mod;
    return e;
}

// A press as SDL delivers it: the key goes down, its text follows, the key comes up.
std::string OnSdl(const Press& p) {
    TKeyboard keyboard;
    TEventQueue out;
    keyboard.Translate(KeyEvent(SDL_KEYDOWN, p), TKeyTarget::Main, out);
    if (p.text) {
        SDL_Event text{};
        text.text.type = SDL_TEXTINPUT;
        SDL_strlcpy(text.text.text, p.text, sizeof text.text.text);
        keyboard.Translate(text, TKeyTarget::Main, out);
    }
    keyboard.Translate(KeyEvent(SDL_KEYUP, p), TKeyTarget::Main, out);
    return Describe(out);
}

TEST(KeyChords, OnTheSdlDesktop) {
    for (const Press& p : kPresses) EXPECT_EQ(OnSdl(p), p.received) << p.what;
}

#endif

}  // namespace
