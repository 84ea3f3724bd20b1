// One table of key presses for every keyboard the game reads: SDL's on the
// desktop (where SDL is built), native Wayland's, Windows' and the
// browser's (their translations are plain data, so they run on every
// build). A chord with Ctrl, left Alt or Super/Win gives nothing; AltGr
// types what the layout says, and the keys 4, 5 and 6 still count by their
// place under it. The arrows steer and drop as 4, 6 and 5; the named keys
// are found by their place. What the rules make of a key (Space's click,
// the boxes) is input_test.cpp's; here, what each translation adds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "input_text.h"
#include "web_keys.h"
#include "win32_keys.h"
#ifdef KELVARO_TEST_SDL_KEYS
#include "sdl_keyboard.h"
#endif
#ifdef KELVARO_TEST_WAYLAND_KEYS
#include "wayland_keys.h"
#endif

namespace {

enum Key {
    Top4, Top5, Top6, Pad5, Pad6, KeyE, KeyQ, KeyX, Left, Right, Down, Up,
    Return, PadEnter, Space, Escape, Tab, Backspace
};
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

    {"Left", Left, None, nullptr, "4"},
    {"Right", Right, None, nullptr, "6"},
    {"Down", Down, None, nullptr, "5"},
    {"Up", Up, None, nullptr, ""},
    {"Shift+Right", Right, Shift, nullptr, "6"},
    {"AltGr+Left", Left, AltGr, nullptr, "4"},
    {"left Alt+Left", Left, LeftAlt, nullptr, ""},
    {"Ctrl+Right", Right, Ctrl, nullptr, ""},
    {"Super+Down", Down, Super, nullptr, ""},

    {"Return", Return, None, nullptr, "<Return>"},
    {"keypad Enter", PadEnter, NumLock, nullptr, "<Return>"},
    {"Space", Space, None, " ", " <SpaceUp>"},
    {"Escape", Escape, None, nullptr, "\x1b"},
    {"Tab", Tab, None, nullptr, "<Tab>"},
    {"Backspace", Backspace, None, nullptr, "\b"},
};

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

struct ScanCode {
    unsigned code;
    bool extended;  // the arrows share the keypad's codes, marked extended
};

ScanCode ScanCodeOf(Key key) {
    const ScanCode codes[] = {{0x05, false}, {0x06, false}, {0x07, false}, {0x4C, false}, {0x4D, false},
                              {0x12, false}, {0x10, false}, {0x2D, false}, {0x4B, true},  {0x4D, true},
                              {0x50, true},  {0x48, true},  {0x1C, false}, {0x1C, true},  {0x39, false},
                              {0x01, false}, {0x0F, false}, {0x0E, false}};
    return codes[key];
}

// A press as Windows delivers it: the key goes down, then, unless it went
// by its place or is a key that types nothing, the character the layout
// makes of it; then the key comes up.
std::string OnWindows(const Press& p) {
    TWin32Held held;
    held.control = p.held & (Ctrl | AltGr);  // Windows' AltGr comes with a left Ctrl
    held.leftAlt = p.held & LeftAlt;
    held.rightAlt = p.held & AltGr;
    held.win = p.held & Super;
    TWin32Keys keys;
    TEventQueue out;
    ScanCode at = ScanCodeOf(p.key);
    if (keys.Key(at.code, at.extended, TKeyAction::Down, held, out) && p.text) keys.Char(FirstCodePoint(p.text), out);
    keys.Key(at.code, at.extended, TKeyAction::Up, held, out);
    return Describe(out);
}

TEST(KeyChords, OnWindows) {
    for (const Press& p : kPresses) EXPECT_EQ(OnWindows(p), p.received) << p.what;
}

// ---- The browser -------------------------------------------------------------------

// A press as the page hands it over: KeyboardEvent.code names the place,
// KeyboardEvent.key the text (or a name, for a key that types none).
TWebKey WebKey(const Press& p, bool down) {
    const char* const places[] = {"Digit4", "Digit5", "Digit6",    "Numpad5",    "Numpad6",   "KeyE",
                                  "KeyQ",   "KeyX",   "ArrowLeft", "ArrowRight", "ArrowDown", "ArrowUp",
                                  "Enter",  "NumpadEnter", "Space", "Escape",   "Tab",       "Backspace"};
    TWebKey key;
    key.code = places[p.key];
    key.key = p.text ? p.text : "Unidentified";
    key.down = down;
    key.ctrl = p.held & (Ctrl | AltGr);  // AltGr as browsers on Windows report it
    key.alt = p.held & (LeftAlt | AltGr);
    key.meta = p.held & Super;
    key.altGraph = p.held & AltGr;
    return key;
}

std::string OnTheWeb(const Press& p) {
    TWebKeys keys;
    TEventQueue out;
    keys.Translate(WebKey(p, true), TKeyTarget::Main, out);
    keys.Translate(WebKey(p, false), TKeyTarget::Main, out);
    return Describe(out);
}

TEST(KeyChords, InTheBrowser) {
    for (const Press& p : kPresses) EXPECT_EQ(OnTheWeb(p), p.received) << p.what;
}

// What the page keeps from the browser: what the game took (no scrolling,
// no find-as-you-type); shortcuts and keys that play no part stay the
// browser's (Ctrl+R, F5, F11), and so does Tab, which the game takes too.
TEST(KeyChords, InTheBrowserShortcutsStayTheBrowsers) {
    struct Case {
        const char* code;
        const char* key;
        bool ctrl;
        bool kept;
    } cases[] = {
        {"Digit6", "-", false, true}, {"ArrowDown", "ArrowDown", false, true}, {"Space", " ", false, true},
        {"KeyX", "x", false, true},   {"KeyR", "r", true, false},             {"F5", "F5", false, false},
        {"F11", "F11", false, false}, {"ShiftLeft", "Shift", false, false},   {"ArrowUp", "ArrowUp", false, false},
        {"Tab", "Tab", false, false},  // the game's, and on to the page's buttons
    };
    for (const Case& c : cases) {
        TWebKeys keys;
        TEventQueue out;
        TWebKey key;
        key.code = c.code;
        key.key = c.key;
        key.ctrl = c.ctrl;
        EXPECT_EQ(keys.Translate(key, TKeyTarget::Main, out), c.kept) << c.code;
    }
}

// ---- SDL ---------------------------------------------------------------------------

#ifdef KELVARO_TEST_SDL_KEYS

SDL_Event KeyEvent(Uint32 type, const Press& p) {
    // Where each key is, and what SDL calls it (the same on every layout for these).
    const SDL_Scancode places[] = {SDL_SCANCODE_4,      SDL_SCANCODE_5,        SDL_SCANCODE_6,     SDL_SCANCODE_KP_5,
                                   SDL_SCANCODE_KP_6,   SDL_SCANCODE_E,        SDL_SCANCODE_Q,     SDL_SCANCODE_X,
                                   SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,    SDL_SCANCODE_DOWN,  SDL_SCANCODE_UP,
                                   SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE,
                                   SDL_SCANCODE_TAB,    SDL_SCANCODE_BACKSPACE};
    const SDL_Keycode names[] = {SDLK_4,      SDLK_5,        SDLK_6,     SDLK_KP_5,  SDLK_KP_6,  SDLK_e,
                                 SDLK_q,      SDLK_x,        SDLK_LEFT,  SDLK_RIGHT, SDLK_DOWN,  SDLK_UP,
                                 SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE, SDLK_ESCAPE, SDLK_TAB, SDLK_BACKSPACE};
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
    const std::uint32_t places[] = {5, 6, 7, 76, 77, 18, 16, 45, 105, 106, 108, 103, 28, 96, 57, 1, 15, 14};
    TWaylandKey key;
    key.code = places[p.key];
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
    keys.Translate(WaylandKey(p, true), TKeyTarget::Main, out);
    keys.Translate(WaylandKey(p, false), TKeyTarget::Main, out);
    return Describe(out);
}

TEST(KeyChords, OnNativeWayland) {
    for (const Press& p : kPresses) EXPECT_EQ(OnWayland(p), p.received) << p.what;
}

#endif

}  // namespace
