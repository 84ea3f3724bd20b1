// The keys as SDL reports them on real keyboards, and what the game's
// window receives: the keys labelled 4, 5 and 6 play under every layout and
// Num Lock state, each press gives one character, chords give none. What
// the rules make of a key (Space's click, the boxes) is input_test.cpp's;
// here, what SDL's translation adds: its places, its modifiers, and the
// text it drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdl_keyboard.h"

#include "input_text.h"

namespace {

// One key press as SDL reports it: where the key is, what the layout calls
// it, the modifiers held, and the text it types (nullptr: no text at all).
struct Press {
    const char* layout;
    const char* what;
    SDL_Scancode place;
    SDL_Keycode sym;
    Uint16 mod;
    const char* text;
    std::string received;  // by the window, "<Return>" and the like for keys that are not characters
};

constexpr Uint16 kNumLock = KMOD_NUM;

// The top row's 4, 5 and 6 have SDLK_4.. as their key code on every layout
// (SDL gives the number row its digits); the text is what the layout types.
const Press kPresses[] = {
    {"us", "4", SDL_SCANCODE_4, SDLK_4, 0, "4", "4"},
    {"us", "5", SDL_SCANCODE_5, SDLK_5, 0, "5", "5"},
    {"us", "6", SDL_SCANCODE_6, SDLK_6, 0, "6", "6"},
    {"us", "Shift+4 types $", SDL_SCANCODE_4, SDLK_4, KMOD_LSHIFT, "$", "4"},
    {"us", "x", SDL_SCANCODE_X, SDLK_x, 0, "x", "x"},
    {"us", "Shift+x", SDL_SCANCODE_X, SDLK_x, KMOD_LSHIFT, "X", "X"},
    {"us", "space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ", " <SpaceUp>"},
    {"us", "Return", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, nullptr, "<Return>"},
    {"us", "Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, nullptr, "<Tab>"},
    {"us", "Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, nullptr, "\x1b"},
    {"us", "Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, nullptr, ""},
    {"us", "Left steers as 4", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, nullptr, "4"},
    {"us", "Right steers as 6", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, nullptr, "6"},
    {"us", "Down drops as 5", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, nullptr, "5"},
    {"us", "Up", SDL_SCANCODE_UP, SDLK_UP, 0, nullptr, ""},

    {"fr", "4 types '", SDL_SCANCODE_4, SDLK_4, 0, "'", "4"},
    {"fr", "5 types (", SDL_SCANCODE_5, SDLK_5, 0, "(", "5"},
    {"fr", "6 types -", SDL_SCANCODE_6, SDLK_6, 0, "-", "6"},
    {"fr", "Shift+4 types 4", SDL_SCANCODE_4, SDLK_4, KMOD_LSHIFT, "4", "4"},
    {"fr", "Shift+6 with Caps Lock", SDL_SCANCODE_6, SDLK_6, KMOD_RSHIFT | KMOD_CAPS, "6", "6"},
    {"fr", "2 types é", SDL_SCANCODE_2, SDLK_2, 0, "\xc3\xa9", "\xe9"},
    {"fr", "a on the Q key", SDL_SCANCODE_Q, SDLK_a, 0, "a", "a"},
    {"fr", "AltGr+e types €", SDL_SCANCODE_E, SDLK_e, KMOD_RALT, "\xe2\x82\xac", "?"},

    {"be", "4 types '", SDL_SCANCODE_4, SDLK_4, 0, "'", "4"},
    {"be", "5 types (", SDL_SCANCODE_5, SDLK_5, 0, "(", "5"},
    {"be", "6 types \xc2\xa7", SDL_SCANCODE_6, SDLK_6, 0, "\xc2\xa7", "6"},
    {"be", "Shift+5 types 5", SDL_SCANCODE_5, SDLK_5, KMOD_LSHIFT, "5", "5"},

    {"cz", "4 types \xc5\x99", SDL_SCANCODE_4, SDLK_4, 0, "\xc5\x99", "4"},
    {"cz", "5 types \xc5\xbe", SDL_SCANCODE_5, SDLK_5, 0, "\xc5\xbe", "5"},
    {"cz", "6 types \xc3\xbd", SDL_SCANCODE_6, SDLK_6, 0, "\xc3\xbd", "6"},
    {"cz", "Shift+6 types 6", SDL_SCANCODE_6, SDLK_6, KMOD_LSHIFT, "6", "6"},
    {"cz", "AltGr+v types @", SDL_SCANCODE_V, SDLK_v, KMOD_RALT, "@", "@"},

    {"lt", "4 types \xc4\x97", SDL_SCANCODE_4, SDLK_4, 0, "\xc4\x97", "4"},
    {"lt", "5 types \xc4\xaf", SDL_SCANCODE_5, SDLK_5, 0, "\xc4\xaf", "5"},
    {"lt", "6 types \xc5\xa1", SDL_SCANCODE_6, SDLK_6, 0, "\xc5\xa1", "6"},
    {"lt", "AltGr+4 types 4", SDL_SCANCODE_4, SDLK_4, KMOD_RALT, "4", "4"},
    {"lt", "AltGr (Mode) +6 types 6", SDL_SCANCODE_6, SDLK_6, KMOD_MODE, "6", "6"},

    {"keypad", "4, Num Lock on", SDL_SCANCODE_KP_4, SDLK_KP_4, kNumLock, "4", "4"},
    {"keypad", "5, Num Lock on", SDL_SCANCODE_KP_5, SDLK_KP_5, kNumLock, "5", "5"},
    {"keypad", "6, Num Lock on", SDL_SCANCODE_KP_6, SDLK_KP_6, kNumLock, "6", "6"},
    {"keypad", "4, Num Lock off (an arrow)", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, nullptr, "4"},
    {"keypad", "5, Num Lock off (Begin)", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, nullptr, "5"},
    {"keypad", "6, Num Lock off (an arrow)", SDL_SCANCODE_KP_6, SDLK_KP_6, 0, nullptr, "6"},
    {"keypad", "Shift+4, Num Lock on", SDL_SCANCODE_KP_4, SDLK_KP_4, kNumLock | KMOD_LSHIFT, nullptr, "4"},
    {"keypad", "7, Num Lock on", SDL_SCANCODE_KP_7, SDLK_KP_7, kNumLock, "7", "7"},
    {"keypad", "Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNumLock, nullptr, "<Return>"},

    {"chord", "Ctrl+6", SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL, nullptr, ""},
    {"chord", "right Ctrl+6", SDL_SCANCODE_6, SDLK_6, KMOD_RCTRL, nullptr, ""},
    {"chord", "Alt+6", SDL_SCANCODE_6, SDLK_6, KMOD_LALT, "6", ""},
    {"chord", "Super+6", SDL_SCANCODE_6, SDLK_6, KMOD_LGUI, "6", ""},
    {"chord", "Alt+keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_LALT | kNumLock, "5", ""},
    {"chord", "Ctrl+x", SDL_SCANCODE_X, SDLK_x, KMOD_LCTRL, nullptr, ""},
    {"chord", "Alt+x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x", ""},
    {"chord", "fr Alt+4", SDL_SCANCODE_4, SDLK_4, KMOD_LALT, "'", ""},
    {"chord", "Ctrl+Return", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, nullptr, ""},
    {"chord", "Alt+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LALT, nullptr, ""},
    {"chord", "Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, nullptr, ""},
};

SDL_Event KeyEvent(Uint32 type, const Press& p, Uint8 repeat = 0) {
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = p.place;
    e.key.keysym.sym = p.sym;
    e.key.keysym.mod = p.mod;
    return e;
}

SDL_Event TextEvent(const char* text) {
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

// A press as SDL sends it: the key goes down, its text follows, the key comes up.
void Feed(TKeyboard& keyboard, const Press& p, TEventQueue& out) {
    keyboard.Translate(KeyEvent(SDL_KEYDOWN, p), TKeyTarget::Main, out);
    if (p.text) keyboard.Translate(TextEvent(p.text), TKeyTarget::Main, out);
    keyboard.Translate(KeyEvent(SDL_KEYUP, p), TKeyTarget::Main, out);
}

std::string Name(const Press& p) { return std::string(p.layout) + " " + p.what; }

// Each press alone, on a keyboard of its own.
TEST(Keyboard, EachPressGivesTheWindowWhatItsLabelSays) {
    for (const Press& p : kPresses) {
        TKeyboard keyboard;
        TEventQueue out;
        Feed(keyboard, p, out);
        EXPECT_EQ(Describe(out), p.received) << Name(p);
    }
}

// All the presses one after another on one keyboard: what one press leaves
// behind (a press with no text, a chord) must not eat or add to the next.
TEST(Keyboard, PressesInARowGiveOneCharacterEach) {
    for (int round = 0; round < 2; ++round) {
        TKeyboard keyboard;
        TEventQueue out;
        std::string expected;
        for (const Press& p : kPresses) {
            Feed(keyboard, p, out);
            expected += p.received;
        }
        EXPECT_EQ(Describe(out), expected);
        // The second round goes through the table backwards.
        std::vector<Press> reversed(std::rbegin(kPresses), std::rend(kPresses));
        out = TEventQueue();
        expected.clear();
        for (const Press& p : reversed) {
            Feed(keyboard, p, out);
            expected += p.received;
        }
        EXPECT_EQ(Describe(out), expected);
    }
}

// A held key repeats: each repeat is a press of its own, text and all.
TEST(Keyboard, AHeldKeyRepeatsOneCharacterAtATime) {
    const Press frSix{"fr", "6 held", SDL_SCANCODE_6, SDLK_6, 0, "-", "6"};
    const Press keypadFour{"keypad", "4 held, Num Lock off", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, nullptr, "4"};
    const Press usX{"us", "x held", SDL_SCANCODE_X, SDLK_x, 0, "x", "x"};
    const Press right{"us", "Right held", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, nullptr, "6"};
    for (const Press& p : {frSix, keypadFour, usX, right}) {
        TKeyboard keyboard;
        TEventQueue out;
        keyboard.Translate(KeyEvent(SDL_KEYDOWN, p), TKeyTarget::Main, out);
        if (p.text) keyboard.Translate(TextEvent(p.text), TKeyTarget::Main, out);
        for (int i = 0; i < 4; ++i) {
            keyboard.Translate(KeyEvent(SDL_KEYDOWN, p, 1), TKeyTarget::Main, out);
            if (p.text) keyboard.Translate(TextEvent(p.text), TKeyTarget::Main, out);
        }
        keyboard.Translate(KeyEvent(SDL_KEYUP, p), TKeyTarget::Main, out);
        EXPECT_EQ(Describe(out), std::string(5, p.received[0])) << Name(p);
    }
}

// Text with no key press before it (an input method's) is typed as it comes.
TEST(Keyboard, TextWithoutAKeyPressGoesThrough) {
    TKeyboard keyboard;
    TEventQueue out;
    keyboard.Translate(TextEvent("5x"), TKeyTarget::Main, out);
    EXPECT_EQ(Describe(out), "5x");
}

}  // namespace
