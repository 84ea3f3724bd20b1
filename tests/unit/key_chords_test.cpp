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
#ifdef KELVARO_TEST_WAYLAND_KEYS
#include <xkbcommon/xkbcommon-keysyms.h>

#include "wayland_keys.h"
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

// ---- Native Wayland ------------------------------------------------------------------

#ifdef KELVARO_TEST_WAYLAND_KEYS

// A key as xkbcommon reads it through the compositor's keymap: evdev's
// code for its place, the keysym and text the layout gives it now.
TWaylandKey WaylandKey(const Press& p, bool down) {
    const std::uint32_t places[] = {5, 6, 7, 76, 77, 18, 16, 45};
    TWaylandKey key;
    key.code = places[p.key];
    key.sym = p.text ? 0x1000000 + FirstCodePoint(p.text) : 0;  // xkbcommon's keysym for a Unicode character
    key.text = p.text ? p.text : "";
    key.down = down;
    key.ctrl = p.held & Ctrl;
    key.leftAlt = p.held & LeftAlt;
    key.logo = p.held & Super;
    return key;
}

std::string OnWayland(const Press& p) {
    TWaylandKeys keys;
    TEventQueue out;
    keys.Translate(WaylandKey(p, true), TWaylandKeyTarget::Main, out);
    keys.Translate(WaylandKey(p, false), TWaylandKeyTarget::Main, out);
    return Describe(out);
}

TEST(KeyChords, OnNativeWayland) {
    for (const Press& p : kPresses) EXPECT_EQ(OnWayland(p), p.received) << p.what;
}

std::string Kinds(const TEventQueue& events) {
    std::string out;
    for (const TInputEvent& e : events)
        out += e.kind == TInputEvent::CloseBox ? "<CloseBox>" : e.kind == TInputEvent::SpaceUp ? "<SpaceUp>"
               : e.kind == TInputEvent::Return ? "<Return>" : e.kind == TInputEvent::Char ? std::string(1, e.ch) : "<other>";
    return out;
}

TWaylandKey Named(std::uint32_t code, std::uint32_t sym, bool down, const char* text = "") {
    TWaylandKey key;
    key.code = code;
    key.sym = sym;
    key.down = down;
    key.text = text;
    return key;
}

// Return, Enter, Space and Escape close a box and reach nothing else; the
// Space that closed a box clicks nothing in the game when it comes up there.
TEST(KeyChords, OnNativeWaylandKeysInABoxCloseItOnly) {
    struct Case {
        const char* what;
        TWaylandKey down, up;
        std::string inBox, inGame;
    } cases[] = {
        {"Return", Named(28, XKB_KEY_Return, true, "\r"), Named(28, XKB_KEY_Return, false), "<CloseBox>", "<Return>"},
        {"keypad Enter", Named(96, XKB_KEY_KP_Enter, true, "\r"), Named(96, XKB_KEY_KP_Enter, false), "<CloseBox>",
         "<Return>"},
        {"Escape", Named(1, XKB_KEY_Escape, true, "\x1b"), Named(1, XKB_KEY_Escape, false), "<CloseBox>", "\x1b"},
        {"Space", Named(57, XKB_KEY_space, true, " "), Named(57, XKB_KEY_space, false), "<CloseBox>", "<SpaceUp>"},
        {"x", Named(45, XKB_KEY_x, true, "x"), Named(45, XKB_KEY_x, false), "", "x"},
        {"6", Named(7, XKB_KEY_6, true, "6"), Named(7, XKB_KEY_6, false), "", "6"},
    };
    for (const Case& c : cases) {
        TWaylandKeys keys;
        TEventQueue box, game;
        keys.Translate(c.down, TWaylandKeyTarget::Box, box);
        keys.Translate(c.up, TWaylandKeyTarget::Box, box);
        EXPECT_EQ(Kinds(box), c.inBox) << c.what << " in a box";
        keys.Translate(c.down, TWaylandKeyTarget::Main, game);
        keys.Translate(c.up, TWaylandKeyTarget::Main, game);
        EXPECT_EQ(Kinds(game), c.inGame) << c.what << " in the game";
    }
    // Down in the box (closing it), up in the game: no click.
    TWaylandKeys keys;
    TEventQueue out;
    keys.Translate(Named(57, XKB_KEY_space, true, " "), TWaylandKeyTarget::Box, out);
    keys.Translate(Named(57, XKB_KEY_space, false), TWaylandKeyTarget::Main, out);
    EXPECT_EQ(Kinds(out), "<CloseBox>");
}

#endif

}  // namespace
