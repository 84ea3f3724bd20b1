// The input policy every backend hands its keys to: a key by its place,
// what the game's window and the boxes receive of it, and whether the
// text the system makes of the same press is to be typed.
#include "input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_text.h"

namespace {

// The bare names are the key actions, while TKey::Down and TKey::Up are arrow keys. A row such as
// {TKey::Down, Down, ...} therefore reads as the Down arrow going down.
constexpr auto Down = TKeyAction::Down, Repeat = TKeyAction::Repeat, Up = TKeyAction::Up;
constexpr auto Main = TKeyTarget::Main, Box = TKeyTarget::Box, Elsewhere = TKeyTarget::Other;

// Turns the verdict into a word so that a failed check prints something readable. Whatever is
// neither Used nor Typed comes out as "unused", so a further enumerator would compare equal to
// Unused until it gets a word of its own here.
const char* Named(TKeyUse use) {
    return use == TKeyUse::Used ? "used" : use == TKeyUse::Typed ? "typed" : "unused";
}

// One key event alone, on a fresh policy.
struct Case {
    const char* what;
    TKey key;
    TKeyAction action;
    unsigned mods;
    TKeyTarget target;
    // What Describe makes of the queue after the one event: characters raw, so Escape is the byte
    // 0x1b, and named inputs in brackets. Empty means that nothing was queued.
    std::string received;
    // The verdict Key returns, checked apart from the queue because the two can differ. F11 held
    // queues nothing and is still Used; an ordinary typing key queues nothing and is Typed, since
    // its character comes separately through Text.
    TKeyUse use;
};

// The same key appears under several actions, modifiers and targets, because each of them can
// change the outcome. Return gives <Return> in the window, <Fullscreen> with Alt, nothing with
// Ctrl or with Ctrl and Alt together, and <CloseBox> in a box. Releases differ too: 4 coming up is
// Unused, but F11 coming up is Used. Space gives just " " here, as its <SpaceUp> needs a second
// event.
const Case kCases[] = {
    {"top-row 4", TKey::Top4, Down, kModNone, Main, "4", TKeyUse::Used},
    {"top-row 5", TKey::Top5, Down, kModNone, Main, "5", TKeyUse::Used},
    {"top-row 6 held", TKey::Top6, Repeat, kModNone, Main, "6", TKeyUse::Used},
    {"keypad 4", TKey::Pad4, Down, kModNone, Main, "4", TKeyUse::Used},
    {"keypad 5 held", TKey::Pad5, Repeat, kModNone, Main, "5", TKeyUse::Used},
    {"keypad 6", TKey::Pad6, Down, kModNone, Main, "6", TKeyUse::Used},
    {"Left steers as 4", TKey::Left, Down, kModNone, Main, "4", TKeyUse::Used},
    {"Left held", TKey::Left, Repeat, kModNone, Main, "4", TKeyUse::Used},
    {"Right steers as 6", TKey::Right, Down, kModNone, Main, "6", TKeyUse::Used},
    {"Down drops as 5", TKey::Down, Down, kModNone, Main, "5", TKeyUse::Used},
    {"Up plays no part", TKey::Up, Down, kModNone, Main, "", TKeyUse::Unused},
    {"F11 fills the screen", TKey::F11, Down, kModNone, Main, "<Fullscreen>", TKeyUse::Used},
    {"F11 held does not flicker", TKey::F11, Repeat, kModNone, Main, "", TKeyUse::Used},
    {"F11 coming up", TKey::F11, Up, kModNone, Main, "", TKeyUse::Used},
    {"Alt+Return fills the screen", TKey::Return, Down, kModAlt, Main, "<Fullscreen>", TKeyUse::Used},
    {"Alt+Return held", TKey::Return, Repeat, kModAlt, Main, "", TKeyUse::Used},
    {"Ctrl+F11 is a shortcut", TKey::F11, Down, kModCtrl, Main, "", TKeyUse::Unused},
    {"Ctrl+Alt+Return is a shortcut", TKey::Return, Down, kModCtrl | kModAlt, Main, "", TKeyUse::Unused},
    {"F11 in a box", TKey::F11, Down, kModNone, Box, "", TKeyUse::Unused},
    {"F11 in a window not ours", TKey::F11, Down, kModNone, Elsewhere, "", TKeyUse::Used},
    {"Return", TKey::Return, Down, kModNone, Main, "<Return>", TKeyUse::Used},
    {"Tab", TKey::Tab, Down, kModNone, Main, "<Tab>", TKeyUse::Used},
    {"Backspace", TKey::Backspace, Down, kModNone, Main, "\b", TKeyUse::Used},
    {"Escape", TKey::Escape, Down, kModNone, Main, "\x1b", TKeyUse::Used},
    {"Space types a space", TKey::Space, Down, kModNone, Main, " ", TKeyUse::Used},
    {"a key that types", TKey::Other, Down, kModNone, Main, "", TKeyUse::Typed},
    {"a key that types, held", TKey::Other, Repeat, kModNone, Main, "", TKeyUse::Typed},
    {"4 coming up", TKey::Top4, Up, kModNone, Main, "", TKeyUse::Unused},
    {"Right coming up", TKey::Right, Up, kModNone, Main, "", TKeyUse::Unused},

    {"Ctrl+6", TKey::Top6, Down, kModCtrl, Main, "", TKeyUse::Unused},
    {"Alt+keypad 5", TKey::Pad5, Down, kModAlt, Main, "", TKeyUse::Unused},
    {"Super+Left", TKey::Left, Down, kModSuper, Main, "", TKeyUse::Unused},
    {"Alt+Right held", TKey::Right, Repeat, kModAlt, Main, "", TKeyUse::Unused},
    {"Ctrl+Return", TKey::Return, Down, kModCtrl, Main, "", TKeyUse::Unused},
    {"Alt+Tab", TKey::Tab, Down, kModAlt, Main, "", TKeyUse::Unused},
    {"Alt+Space", TKey::Space, Down, kModAlt, Main, "", TKeyUse::Unused},
    {"Ctrl+x", TKey::Other, Down, kModCtrl, Main, "", TKeyUse::Unused},

    {"Return in a box", TKey::Return, Down, kModNone, Box, "<CloseBox>", TKeyUse::Used},
    {"Space in a box", TKey::Space, Down, kModNone, Box, "<CloseBox>", TKeyUse::Used},
    {"Escape in a box", TKey::Escape, Down, kModNone, Box, "<CloseBox>", TKeyUse::Used},
    {"Return held into a box", TKey::Return, Repeat, kModNone, Box, "", TKeyUse::Used},
    {"Return coming up in a box", TKey::Return, Up, kModNone, Box, "", TKeyUse::Used},
    {"6 in a box", TKey::Top6, Down, kModNone, Box, "", TKeyUse::Unused},
    {"Down in a box", TKey::Down, Down, kModNone, Box, "", TKeyUse::Unused},
    {"x in a box", TKey::Other, Down, kModNone, Box, "", TKeyUse::Unused},
    {"Tab in a box", TKey::Tab, Down, kModNone, Box, "", TKeyUse::Unused},

    {"4 in a window not ours", TKey::Top4, Down, kModNone, Elsewhere, "", TKeyUse::Used},
    {"Return in a window not ours", TKey::Return, Down, kModNone, Elsewhere, "", TKeyUse::Used},
};

TEST(InputPolicy, EachKeyGivesWhatItsPlaceMeans) {
    for (const Case& c : kCases) {
        // A new policy for each row, because a policy remembers earlier presses; sharing one would
        // let a row's result depend on the rows before it.
        TInputPolicy policy;
        TEventQueue out;
        TKeyUse use = policy.Key({c.key, c.action, c.mods}, c.target, out);
        EXPECT_EQ(Describe(out), c.received) << c.what;
        EXPECT_STREQ(Named(use), Named(c.use)) << c.what;
    }
}

// While a box is open every key is the box's, wherever the keyboard is: a
// click into the game's window took it there, or the system has not yet
// said which of the game's windows has it.
TEST(InputPolicy, WhileABoxIsOpenEveryKeyIsTheBoxs) {
    const struct {
        const char* what;
        TKey key;
        // Where the system says the keyboard is, which is not yet the target handed to the policy.
        TKeyTarget focused;
        bool boxOpen;
        std::string received;
    } cases[] = {
        {"Return in the window, a box open", TKey::Return, Main, true, "<CloseBox>"},
        {"Escape, no window said to have the keyboard, a box open", TKey::Escape, Elsewhere, true, "<CloseBox>"},
        {"Space in the window, a box open", TKey::Space, Main, true, "<CloseBox>"},
        {"5 in the window, a box open", TKey::Top5, Main, true, ""},
        {"F11 in the window, a box open", TKey::F11, Main, true, ""},
        {"Return in the box", TKey::Return, Box, true, "<CloseBox>"},
        {"Return in the window, no box", TKey::Return, Main, false, "<Return>"},
        {"5 in the window, no box", TKey::Top5, Main, false, "5"},
    };
    for (const auto& c : cases) {
        TInputPolicy policy;
        TEventQueue out;
        // KeyTarget merges the reported focus and the open box into one target. Escape with
        // Elsewhere and a box open must give <CloseBox>, which is what a Box target yields. The
        // verdict is ignored here, so these rows pin down the queue alone.
        policy.Key({c.key, Down, kModNone}, KeyTarget(c.focused, c.boxOpen), out);
        EXPECT_EQ(Describe(out), c.received) << c.what;
    }
}

// In a browser tab F11 and Alt+Return are the browser's own.
TEST(InputPolicy, TheFullscreenKeysAreTheBrowsersInATab) {
    // With System the policy leaves both fullscreen presses Unused, whereas the default policy in
    // the table above answers the same two with <Fullscreen>. They share one queue, so the single
    // check for emptiness at the end covers both.
    TInputPolicy policy(TFullscreenKeys::System);
    TEventQueue out;
    EXPECT_EQ(policy.Key({TKey::F11, Down, kModNone}, Main, out), TKeyUse::Unused);
    EXPECT_EQ(policy.Key({TKey::Return, Down, kModAlt}, Main, out), TKeyUse::Unused);
    EXPECT_EQ(Describe(out), "");
}

// Space clicks the focused button when it comes up, and only when it went
// down afresh in the game's window.
TEST(InputPolicy, SpaceClicksOnlyWhenItWentDownInTheWindow) {
    struct Step {
        TKeyAction action;
        // Held modifiers and target belong to the step, not the sequence, so that Ctrl can be let
        // go, or the focus move, between Space's down and its up.
        unsigned mods;
        TKeyTarget target;
    };
    struct Sequence {
        const char* what;
        std::vector<Step> steps;
        // Calls KeyboardLost just before the final step, to show that a remembered press is
        // forgotten and the release that follows gives no click.
        bool lostBeforeLast;
        // The spaces count: each down or repeat in the window types one, and <SpaceUp> follows if
        // the release clicks. An up in a box uses up the press, so in "down in the window, up in a
        // box" the later up in the window adds nothing and " " is left.
        std::string received;
    } sequences[] = {
        {"down and up in the window", {{Down, 0, Main}, {Up, 0, Main}}, false, " <SpaceUp>"},
        {"held, then up", {{Down, 0, Main}, {Repeat, 0, Main}, {Repeat, 0, Main}, {Up, 0, Main}}, false,
         "   <SpaceUp>"},
        {"down in a box, closing it, up in the window", {{Down, 0, Box}, {Up, 0, Main}}, false, "<CloseBox>"},
        {"down in the window, up in a box", {{Down, 0, Main}, {Up, 0, Box}, {Up, 0, Main}}, false, " "},
        {"a box closed by Space, then Space in the window",
         {{Down, 0, Box}, {Up, 0, Box}, {Down, 0, Main}, {Up, 0, Main}}, false, "<CloseBox> <SpaceUp>"},
        {"down in the window, the keyboard gone meanwhile", {{Down, 0, Main}, {Up, 0, Main}}, true, " "},
        {"Ctrl+Space", {{Down, kModCtrl, Main}, {Up, kModCtrl, Main}}, false, ""},
        {"Ctrl let go before Space", {{Down, kModCtrl, Main}, {Up, 0, Main}}, false, ""},
        {"up with no down", {{Up, 0, Main}}, false, ""},
        {"twice", {{Down, 0, Main}, {Up, 0, Main}, {Down, 0, Main}, {Up, 0, Main}}, false, " <SpaceUp> <SpaceUp>"},
    };
    for (const Sequence& s : sequences) {
        // One policy and one queue last through the whole sequence, since what is tested is the
        // memory carried from one step to the next.
        TInputPolicy policy;
        TEventQueue out;
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            // With two steps this is true at i = 1, so the loss falls between the down and the up.
            // The space is already queued by then and stays; the <SpaceUp> is what goes missing.
            if (s.lostBeforeLast && i + 1 == s.steps.size()) policy.KeyboardLost();
            policy.Key({TKey::Space, s.steps[i].action, s.steps[i].mods}, s.steps[i].target, out);
        }
        EXPECT_EQ(Describe(out), s.received) << s.what;
    }
}

// Typed text: one character per code point, Latin-1 as it is, the rest
// '?'; control characters and text meant for a box reach nothing.
TEST(InputPolicy, TypedTextGivesOneCharacterPerCodePoint) {
    struct TextCase {
        const char* text;
        TKeyTarget target;
        // One byte per character in Latin-1, not UTF-8. The bytes C3 A9 decode to (0x03 << 6) |
        // 0x29 = 0xE9, which fits in a byte and is kept; the euro sign is U+20AC, above 0xFF, and
        // becomes a single '?' although it takes three bytes.
        std::string received;
    } cases[] = {
        {"x", Main, "x"},
        {"5x", Main, "5x"},
        {"\xc3\xa9", Main, "\xe9"},                  // é
        {"\xe2\x82\xac", Main, "?"},                 // €
        {"\xf0\x9f\x9a\xa2", Main, "?"},             // a ship, beyond the 16-bit plane
        {"a\rb\x1b\x7f\t", Main, "ab"},
        {"x", Box, ""},
        {"x", Elsewhere, ""},
    };
    for (const TextCase& c : cases) {
        TInputPolicy policy;
        TEventQueue out;
        policy.Text(c.text, c.target, out);
        EXPECT_EQ(Describe(out), c.received) << c.text;
    }
    TInputPolicy policy;
    TEventQueue out;
    // The form of Text that takes a code point must follow the same rules at their edges. 0xFF is
    // the last value kept as it is and 0x100 the first to become '?', while the control characters
    // 0x1F and 0x7F vanish. Five calls into one queue thus leave three characters, in order.
    for (unsigned cp : {0x41u, 0xFFu, 0x100u, 0x1Fu, 0x7Fu}) policy.Text(cp, Main, out);
    EXPECT_EQ(Describe(out), "A\xff?");
}

}  // namespace
