// The game in its real window, treated roughly: thousands of typed
// characters while submarines cross, the window resized, covered and taken
// off the screen, and close requests at awkward moments. Each time the game
// must go on as before, or end cleanly when asked to.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "x_client.h"

namespace window_test {
namespace {

// A close request must end the game within this long, however busy it is.
constexpr auto kCloseDeadline = 5s;
// Things that take many steps (a submarine's next crossing, a backlog of
// thousands of keys) get this long.
constexpr auto kSlowReaction = 10s;

constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCoverColour{255, 0, 255};  // found nowhere in the game's picture

// ---- Looking at the sea -----------------------------------------------------

// Inside the sea's black outline: where submarines, bombs and blasts show.
constexpr Rect kSeaInside{1, 361, kClientWidth - 2, 359};

// The leftmost silver pixel in the sea: a submarine's left end.
std::optional<int> LeftmostSubmarine(const Screenshot& shot) {
    std::optional<int> left;
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        for (int x = shot.Left(); x < shot.Right() && (!left || x < *left); ++x)
            if (shot.At(x, y) == kSilver) left = x;
    return left;
}

// The funnels, the deck house and the hull down to row 357: bombs start at
// row 366, and a blast at the shallowest depth reaches up to row 360, the
// water line.
constexpr Rect kShipTop{330, 290, 220, 68};

Checker ShipTopAt(int offset) {
    return [offset](const Screenshot& shot) {
        Problems out;
        for (int y = kShipTop.y; y < kShipTop.y + kShipTop.height; ++y)
            for (int x = kShipTop.x; x < kShipTop.x + kShipTop.width; ++x) {
                if (!shot.Contains(x, y)) return Problems{"the ship's place cannot be seen"};
                Rgb want = ShipPicture(offset, x, y), seen = shot.At(x, y);
                if (want == seen) continue;
                std::ostringstream line;
                line << "ship moved by " << offset << ": at (" << x << "," << y << ") expected " << want
                     << ", saw " << seen;
                out.push_back(line.str());
            }
        return out;
    };
}

// The scene as far as a window of this size shows it: sky, sea, button and
// the ship at its start, all at 1:1 from the top-left corner.
Checker SceneWithin(int width, int height) {
    return [width, height](const Screenshot& shot) {
        std::vector<Expect> points;
        for (const std::vector<Expect>* list : {&kSceneLooks, &kButtonLooks})
            for (const Expect& e : *list)
                if (e.x < width && e.y < height) points.push_back(e);
        // The scene's own right and bottom edges: the sky's and the sea's outlines.
        const std::vector<Expect> edges = {
            {1071, 100, kSky, "sky's last column inside its outline"}, {1072, 100, kBlack, "sky's right outline"},
            {1072, 600, kBlack, "sea's right outline"},                {500, 719, kSea, "sea's last row inside"},
            {500, 720, kBlack, "sea's bottom outline"},                {0, 8, kBlack, "sky's top-left corner"},
        };
        for (const Expect& e : edges)
            if (e.x < width && e.y < height) points.push_back(e);
        Problems out = Check(shot, points);
        if (width >= kShipTop.x + kShipTop.width && height >= kShipTop.y + kShipTop.height)
            for (std::string& p : ShipTopAt(0)(shot)) out.push_back(std::move(p));
        return out;
    };
}

// The window's pixels outside `scene` (where the scene lies in it) are black.
Problems BlackAround(const Screenshot& shot, const Rect& scene) {
    Problems out;
    long wrong = 0;
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        for (int x = shot.Left(); x < shot.Right(); ++x) {
            bool inside = x >= scene.x && y >= scene.y && x < scene.x + scene.width && y < scene.y + scene.height;
            if (inside || shot.At(x, y) == kBlack) continue;
            if (++wrong > 8) continue;
            std::ostringstream line;
            line << "around the scene at (" << x << "," << y << "): expected black, saw " << shot.At(x, y);
            out.push_back(line.str());
        }
    if (wrong > 8) out.push_back("... " + std::to_string(wrong) + " pixels in all are not black");
    return out;
}

// One keystroke of the storm: a character, or the name of a key that types
// no character of its own or lies on the keypad.
struct Stroke {
    std::string text;
    bool named = false;
};

// Always the same storm, whatever the standard library: a generator of our own.
class Dice {
public:
    unsigned Roll(unsigned sides) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned(state_ >> 33) % sides;
    }

private:
    std::uint64_t state_ = 20031;
};

// `count` keystrokes of every kind: letters, digits, punctuation, space,
// Return, BackSpace, Escape and keypad keys. Tab is left out (it would give
// the help button the keyboard, and Return or space would then click it).
// The top-row 4s and 6s walk the ship left of its start and back: it stands
// at its start only before the first and after the last, and never right of
// it. Keypad 4s and 6s come in pairs, left then right, so they do not change
// that (xdotool presses them with Num Lock, so they move the ship too). The
// keys go by their place: $ and ^ are Shift+4 and Shift+6 here and would
// move the ship, so the punctuation leaves them out.
std::vector<Stroke> MakeStorm(int count) {
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const std::string digits = "01235789";
    static const std::string punctuation = "!\"#%&'()*+,-./:;<=>?@[\\]_`{|}~";
    static const std::vector<std::string> keys = {"Return",  "BackSpace", "Escape",  "KP_5",        "KP_Enter",
                                                  "KP_0",    "KP_8",      "KP_2",    "KP_Add",      "KP_Decimal",
                                                  "KP_Home", "KP_End",    "KP_Down", "KP_Multiply", "KP_Subtract"};
    constexpr int kFurthest = 20;  // steps of 10 px left of the start
    Dice dice;
    std::vector<Stroke> out;
    int steps = 0;  // how far left of its start the ship stands
    auto pick = [&](const std::string& from) { return std::string(1, from[dice.Roll(unsigned(from.size()))]); };
    while (int(out.size()) < count - kFurthest - 2) {
        unsigned kind = dice.Roll(100);
        if (out.empty() || kind < 10) {
            // Back to the start only at the very end; never further left than kFurthest.
            bool left = steps <= 1 || (steps < kFurthest && dice.Roll(2) == 0);
            steps += left ? 1 : -1;
            out.push_back({left ? "4" : "6"});
        } else if (kind < 40) {
            out.push_back({pick(letters)});
        } else if (kind < 52) {
            out.push_back({pick(digits)});  // with 5: bombs, at most nine at once
        } else if (kind < 72) {
            out.push_back({pick(punctuation)});
        } else if (kind < 80) {
            out.push_back({" "});
        } else if (kind < 86) {
            out.push_back({"KP_4", true});
            out.push_back({"KP_6", true});
        } else {
            out.push_back({keys[dice.Roll(unsigned(keys.size()))], true});
        }
    }
    for (; steps > 0; --steps) out.push_back({"6"});
    while (int(out.size()) < count) out.push_back({pick(letters)});
    return out;
}

// The storm as `xdotool key` commands of a few hundred keys each, in order.
// Characters go by their key names (as `xdotool type` would press them), so
// that few commands carry them all.
std::vector<std::vector<std::string>> StormCommands(const std::vector<Stroke>& storm) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < storm.size(); i += 250) {
        std::vector<std::string> command = {"xdotool", "key", "--delay", "0"};
        for (std::size_t j = i; j < storm.size() && j < i + 250; ++j) {
            const Stroke& s = storm[j];
            const char* name = s.named ? s.text.c_str() : XKeysymToString(KeySym(static_cast<unsigned char>(s.text[0])));
            command.push_back(name ? name : s.text);
        }
        out.push_back(command);
    }
    return out;
}

// ---- The fixture ------------------------------------------------------------------

class GameAbuse : public GameWindow {
protected:
    void TearDown() override {
        background_.reset();  // a tool still typing stops first
        // Let go of whatever a test still holds down, so no later test finds it held.
        for (const std::string& key : heldKeys_) RunTool({"xdotool", "keyup", key});
        if (mouseHeld_) RunTool({"xdotool", "mouseup", "1"});
        GameWindow::TearDown();
    }

    void Xdotool(const std::vector<std::string>& words) {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        std::optional<std::string> failure = RunTool(command);
        ASSERT_FALSE(failure) << *failure;
    }

    std::string Id() const { return std::to_string(window_); }

    // Waits for a submarine in the sea with its left end at `fromX` or
    // further right; gives its left end and when it was seen.
    std::optional<std::pair<int, Clock::time_point>> WaitForSubmarine(Clock::time_point deadline, int fromX = 0) {
        for (;;) {
            if (std::optional<Screenshot> shot = Shot(kSeaInside))
                if (std::optional<int> left = LeftmostSubmarine(*shot); left && *left >= fromX)
                    return std::make_pair(*left, Clock::now());
            if (Clock::now() >= deadline || !game_->Running()) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
    }

    // The game steps on: a submarine seen in two screenshots, further left
    // in the second. It is first seen with room to move: one about to
    // leave could be gone by the second look, and the leftmost then be a
    // newcomer further right.
    Problems SubmarineMoves(Clock::duration timeout) {
        auto deadline = Clock::now() + timeout;
        std::optional<std::pair<int, Clock::time_point>> first = WaitForSubmarine(deadline, 300);
        if (!first) return {"no submarine came into the sea"};
        std::optional<int> now;
        Problems left = WaitUntil(kSeaInside, [&](const Screenshot& shot) {
            now = LeftmostSubmarine(shot);
            if (now && *now < first->first) return Problems{};
            return Problems{"a submarine seen with its left end at x=" + std::to_string(first->first) +
                            " has not moved left; the leftmost silver is now " +
                            (now ? "at x=" + std::to_string(*now) : std::string("gone"))};
        }, kReaction);
        return left;
    }

    // The game steps on: a bomb dropped now from the ship at its start shows
    // under the hull, and then lower down.
    Problems BombSinks() {
        PressKeys({"5"});
        if (::testing::Test::HasFatalFailure()) return {"the bomb key could not be pressed"};
        // Older bombs may still sink further down the column: this one is the
        // highest, seen within its first few steps.
        std::optional<int> first;
        Problems left = WaitUntil(kBombPath, [&](const Screenshot& shot) {
            first = TopmostBlack(shot);
            return first && *first <= 376 ? Problems{} : Problems{"no new bomb under the hull in column 433"};
        });
        if (!left.empty()) return left;
        return WaitUntil(kBombPath, [&](const Screenshot& shot) {
            std::optional<int> now = TopmostBlack(shot);
            if (now && *now >= *first + 4) return Problems{};
            return Problems{"a bomb seen from row " + std::to_string(*first) + " has not sunk; its top is now " +
                            (now ? "at row " + std::to_string(*now) : std::string("gone"))};
        });
    }

    std::unique_ptr<ChildProcess> background_;
    std::vector<std::string> heldKeys_;
    bool mouseHeld_ = false;
};

// ---- A storm of typed characters ---------------------------------------------------

TEST_F(GameAbuse, FiveThousandTypedCharactersWhileSubmarinesCrossLeaveItSteppingAndSteering) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_TRUE(WaitForSubmarine(game_->StartedAt() + kFirstSubmarine + kSlowReaction))
        << "the first submarine never came" << GameReport();

    const std::vector<Stroke> storm = MakeStorm(5000);
    const std::vector<std::vector<std::string>> commands = StormCommands(storm);
    auto began = Clock::now();
    int sightings = 0;  // screenshots between commands that showed a submarine
    for (std::size_t i = 0; i < commands.size(); ++i) {
        ASSERT_TRUE(game_->Running()) << "the game ended during the storm, after " << i << " of "
                                      << commands.size() << " commands" << GameReport();
        ASSERT_EQ(x_->FocusedWindow(), window_) << "the game's window lost the keyboard during the storm";
        std::optional<std::string> failure = RunTool(commands[i], 20s);
        ASSERT_FALSE(failure) << *failure;
        if (std::optional<Screenshot> shot = Shot(kSeaInside); shot && LeftmostSubmarine(*shot)) ++sightings;
    }
    std::printf("[ storm    ] %zu keystrokes in %zu commands took %lld ms; a submarine showed after %d of them\n",
                storm.size(), commands.size(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began)
                                           .count()),
                sightings);

    ASSERT_TRUE(game_->Running()) << "the game ended after the storm" << GameReport();
    EXPECT_TRUE(HelpBoxes().empty()) << "a help box opened, though the help button never had the keyboard";

    // Every 4 and 6 of the storm counted once: it left the ship at its start,
    // so one more 6 puts it 10 px right, where the storm never took it.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
    Problems left = WaitUntil(kShipTop, ShipTopAt(10), kSlowReaction);
    EXPECT_TRUE(left.empty()) << "after the storm and one 6:" << Describe(left) << GameReport();
    ASSERT_NO_FATAL_FAILURE(PressKeys({"4"}));
    left = WaitUntil(kShipTop, ShipTopAt(0));
    EXPECT_TRUE(left.empty()) << "after the storm, one 6 and one 4:" << Describe(left) << GameReport();

    left = SubmarineMoves(kFirstSubmarine + kSlowReaction);
    EXPECT_TRUE(left.empty()) << "after the storm:" << Describe(left) << GameReport();
    left = WaitUntil({0, 0, kClientWidth, kClientHeight}, [](const Screenshot& shot) {
        Problems out = Check(shot, kButtonLooks);
        for (std::string& p : Check(shot, {{700, 200, kSky, "sky"}, {150, 250, kSky, "sky"}})) out.push_back(p);
        return out;
    });
    EXPECT_TRUE(left.empty()) << "the scene after the storm:" << Describe(left);
    EXPECT_TRUE(game_->Running()) << GameReport();
}

// ---- The window handled roughly ---------------------------------------------------

// After each: the picture is whole again, the ship answers its keys and a
// bomb sinks. The keys come first, while nothing else moves: a key that only
// counts once a step wakes the game up would then come too late.
class WindowHandling : public GameAbuse {
protected:
    // The scene whole and crisp at 1:1 where the window shows it (the
    // fixture's sceneOrigin_), black around it in a window of this size.
    // A 6 may already have been pressed: then the ship is 10 px right of its start.
    void ExpectWholeSteeringAndStepping(int width, int height, bool sixPressed = false) {
        ASSERT_TRUE(game_->Running()) << GameReport();
        Problems left;
        if (sixPressed) {
            left = WaitUntil(kShipTop, ShipTopAt(10));
            EXPECT_TRUE(left.empty()) << "the 6 typed right after the window changed did not move the ship:"
                                      << Describe(left) << GameReport();
            ASSERT_NO_FATAL_FAILURE(PressKeys({"4"}));
        }
        left = WaitUntil({0, 0, kClientWidth, kClientHeight}, SceneWithin(kClientWidth, kClientHeight));
        EXPECT_TRUE(left.empty()) << "the scene at 1:1:" << Describe(left) << GameReport();
        for (auto [key, offset] : {std::pair{"6", 10}, std::pair{"4", 0}}) {
            ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
            left = WaitUntil(kShipTop, ShipTopAt(offset));
            EXPECT_TRUE(left.empty()) << "the ship does not answer " << key << ":" << Describe(left) << GameReport();
        }
        const Rect scene{sceneOrigin_.x, sceneOrigin_.y, kClientWidth, kClientHeight};
        if (width > kClientWidth || height > kClientHeight) {
            left = WaitUntilInWindow({0, 0, width, height}, [&](const Screenshot& s) { return BlackAround(s, scene); });
            EXPECT_TRUE(left.empty()) << "the window's grown part:" << Describe(left) << GameReport();
        }
        left = BombSinks();
        EXPECT_TRUE(left.empty()) << Describe(left) << GameReport();
    }

    // As WaitUntil, on the window's own pixels wherever the scene lies.
    Problems WaitUntilInWindow(const Rect& area, const Checker& check) {
        return Eventually(
            [&] {
                std::optional<Screenshot> shot = x_->Grab(window_, area.x, area.y, area.width, area.height);
                return shot ? check(*shot) : Problems{"the window's pixels cannot be read"};
            },
            NothingWrong);
    }

    // A player may steer at once: a 6 right after the window changed.
    void SteerAtOnce() {
        ASSERT_TRUE(x_->Focus(window_)) << "the window does not take the keyboard focus";
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "6"}));
    }

    // Resized to width x height, the window shows the scene in `scene` (its
    // place in the window): crisp at 1:1 when it has the scene's size, else
    // shrunk smoothly; black around it either way.
    void Resize(int width, int height, const Rect& scene) {
        SCOPED_TRACE("resized to " + std::to_string(width) + "x" + std::to_string(height));
        bool crisp = scene.width == kClientWidth && scene.height == kClientHeight;
        // The 6 goes in the same breath as the resize, when the ship will show.
        ASSERT_TRUE(x_->Focus(window_));
        std::vector<std::string> words = {"windowsize", Id(), std::to_string(width), std::to_string(height)};
        if (crisp) words.insert(words.end(), {"key", "6"});
        ASSERT_NO_FATAL_FAILURE(Xdotool(words));
        std::optional<WindowGeometry> g =
            WaitForGeometry(*x_, window_, SizedAndPlaced(width, height, kPlacedX, kPlacedY));
        ASSERT_TRUE(g) << "the window has gone" << GameReport();
        ASSERT_EQ(g->width, width);
        ASSERT_EQ(g->height, height);
        EXPECT_EQ(g->rootX, kPlacedX) << "the window moved";
        EXPECT_EQ(g->rootY, kPlacedY) << "the window moved";
        if (crisp) {
            sceneOrigin_ = {scene.x, scene.y};
            ExpectWholeSteeringAndStepping(width, height, true);
            return;
        }
        // Shrunk: the sky and the sea where the scene's would lie, black around.
        auto at = [&](int x, int y) {
            return std::pair{scene.x + x * scene.width / kClientWidth, scene.y + y * scene.height / kClientHeight};
        };
        auto [skyX, skyY] = at(600, 100);
        auto [seaX, seaY] = at(600, 600);
        Problems left = WaitUntilInWindow({0, 0, width, height}, [&](const Screenshot& s) {
            Problems out = BlackAround(s, scene);
            if (width > 1 && s.At(skyX, skyY) != kSky) out.push_back("no sky where the shrunk scene's would be");
            if (width > 1 && s.At(seaX, seaY) != kSea) out.push_back("no sea where the shrunk scene's would be");
            return out;
        });
        EXPECT_TRUE(left.empty()) << "the shrunk scene:" << Describe(left) << GameReport();
        EXPECT_TRUE(game_->Running()) << GameReport();
    }

    // A window of our own over the sky, the sea, the ship and the help button.
    std::optional<Window> Cover() {
        std::optional<Window> cover = x_->CreateCover(kPlacedX + 200, kPlacedY + 30, 500, 530, kCoverColour);
        if (!cover) return cover;
        // Read from the screen: the game's window gives nothing defined where it is covered.
        Problems left = Eventually(
            [&] {
                std::optional<Screenshot> shot = x_->Grab(x_->Root(), kPlacedX + 200, kPlacedY + 30, 500, 530);
                return shot ? Check(*shot, {{kPlacedX + 210, kPlacedY + 40, kCoverColour, "the cover"},
                                            {kPlacedX + 690, kPlacedY + 550, kCoverColour, "the cover"}})
                            : Problems{"the screen cannot be read"};
            },
            NothingWrong);
        EXPECT_TRUE(left.empty()) << "the covering window does not show:" << Describe(left);
        return cover;
    }
};

// Larger by less than a whole scale, the scene stays crisp at 1:1 in the
// middle; smaller, it is shrunk smoothly to fit; black around it both ways.
TEST_F(WindowHandling, ResizedLargerSmallerToOnePixelAndBackItShowsTheSceneByTheScalingRule) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    // The largest size still lies wholly on a 1600x1200 screen.
    const struct {
        int width, height;
        Rect scene;
    } sizes[] = {{1250, 1000, {88, 139, kClientWidth, kClientHeight}},
                 {700, 450, {15, 0, 670, 450}},
                 {1, 1, {0, 0, 1, 1}},
                 {1100, 740, {13, 9, kClientWidth, kClientHeight}},
                 {kClientWidth, kClientHeight, {0, 0, kClientWidth, kClientHeight}}};
    for (const auto& size : sizes) ASSERT_NO_FATAL_FAILURE(Resize(size.width, size.height, size.scene));
}

TEST_F(WindowHandling, CoveredByAnotherWindowItRepaintsWhenUncovered) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    std::optional<Window> cover = Cover();
    ASSERT_TRUE(cover) << "cannot make a covering window";
    x_->DestroyWindow(*cover);
    ASSERT_NO_FATAL_FAILURE(SteerAtOnce());
    ExpectWholeSteeringAndStepping(kClientWidth, kClientHeight, true);
}

TEST_F(WindowHandling, CoveredAndUncoveredTwentyTimesInQuickSuccessionItEndsWhole) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    std::optional<Window> cover = Cover();
    ASSERT_TRUE(cover) << "cannot make a covering window";
    for (int i = 0; i < 20; ++i) {
        x_->Unmap(*cover);
        x_->Map(*cover);
    }
    x_->DestroyWindow(*cover);
    ASSERT_NO_FATAL_FAILURE(SteerAtOnce());
    ExpectWholeSteeringAndStepping(kClientWidth, kClientHeight, true);
}

// Without a window manager, minimising comes down to taking the window off
// the screen; restoring, to putting it back. The keyboard goes back to the
// window with the first key.
TEST_F(WindowHandling, MinimisedAndRestoredItRepaintsAndStillTakesKeys) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    x_->Unmap(window_);
    ASSERT_FALSE(x_->Viewable(window_)) << "the window is still on the screen";
    ASSERT_TRUE(game_->Running()) << "the game ended when its window was taken off the screen" << GameReport();
    x_->Map(window_);
    ASSERT_TRUE(x_->Viewable(window_)) << "the window did not come back";
    ASSERT_NO_FATAL_FAILURE(SteerAtOnce());
    ExpectWholeSteeringAndStepping(kClientWidth, kClientHeight, true);
}

// ---- Close requests at awkward moments --------------------------------------------

class GameClosing;

struct CloseMoment {
    const char* name;
    std::function<void(GameClosing&)> prepare;  // brings the game to the moment
    int signal = 0;                              // ended by this signal instead of a close request
    int closeRequests = 1;                       // sent back to back
};
void PrintTo(const CloseMoment& m, std::ostream* out) { *out << m.name; }

class GameClosing : public GameAbuse, public ::testing::WithParamInterface<CloseMoment> {
public:
    static void TearDownTestSuite() {
        if (worstExit_ >= 0) std::printf("[ exit     ] the slowest exit after a close request took %lld ms\n", worstExit_);
    }

    void Nothing() {}

    void DuringTheTitle() {
        Problems left = WaitUntil({0, 0, kClientWidth, kClientHeight}, TitleShowing());
        if (!left.empty()) Note("the title was not seen");
    }

    void RightAfterTheFirstKeys() {
        ASSERT_TRUE(x_->Focus(window_));
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "--delay", "0", "6", "5", "4"}));
    }

    void RightAfterABombIsDropped() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_NO_FATAL_FAILURE(PressKeys({"5"}));
    }

    void WithNineBombsSinking() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        std::vector<std::string> keys;
        for (int i = 0; i < 9; ++i) keys.insert(keys.end(), {"5", "6"});
        ASSERT_NO_FATAL_FAILURE(PressKeys(keys));
        // Each bomb fell from a ship 10 px further right: nine columns, each with its bomb.
        Problems left = WaitUntil({kBombColumn, 362, 90, 120}, [](const Screenshot& shot) {
            Problems out;
            for (int k = 0; k < 9; ++k) {
                bool seen = false;
                for (int y = shot.Top(); y < shot.Bottom() && !seen; ++y) seen = shot.At(kBombColumn + 10 * k, y) == kBlack;
                if (!seen) out.push_back("no bomb in column " + std::to_string(kBombColumn + 10 * k));
            }
            return out;
        });
        ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
    }

    void WhileASubmarineCrosses() {
        ASSERT_TRUE(WaitForSubmarine(game_->StartedAt() + kFirstSubmarine + kSlowReaction))
            << "no submarine came" << GameReport();
        Problems left = WaitUntil(kSeaInside, [](const Screenshot& shot) {
            std::optional<int> x = LeftmostSubmarine(shot);
            return x && *x < 800 ? Problems{} : Problems{"no submarine in the middle of the sea"};
        });
        ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
    }

    // The first submarine comes in at depth 380, its left end at x=1075,
    // and moves 6 px left every 10 ms or so. A bomb dropped from the ship at
    // its start half a second after that has sunk into its path when it
    // passes under the ship, about 1.08 s after it came in, and blows it up.
    // The close request goes `after` the submarine came in, or, without
    // `after`, as soon as it is seen to touch the bomb.
    void AroundTheFirstBlast(std::optional<Clock::duration> after) {
        ASSERT_TRUE(x_->Focus(window_));
        // A narrow band where it comes in, read quickly and often.
        constexpr Rect kLane{900, 380, kClientWidth - 900, 10};
        auto deadline = game_->StartedAt() + kFirstSubmarine + kSlowReaction;
        std::optional<int> left;
        for (;;) {
            if (std::optional<Screenshot> shot = Shot(kLane)) left = LeftmostSubmarine(*shot);
            if (left || Clock::now() >= deadline || !game_->Running()) break;
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(left) << "the first submarine never came" << GameReport();
        Clock::time_point cameIn = Clock::now() - (1075 - *left) / 6 * 10ms;
        std::this_thread::sleep_until(cameIn + 500ms);
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "5"}));

        constexpr Rect kHitZone{330, 362, 240, 70};
        bool blast = false;
        std::optional<Screenshot> shot;
        auto look = [&] {
            shot = Shot(kHitZone);
            blast = false;
            for (int y = kHitZone.y; shot && y < shot->Bottom() && !blast; ++y)
                for (int x = kHitZone.x; x < shot->Right() && !blast; ++x) blast = shot->At(x, y) == kYellow;
        };
        if (after) {
            std::this_thread::sleep_until(cameIn + *after);
            look();  // for the log only
        } else {
            // The moment it touches the bomb: its left end within 3 px of the
            // bomb's box (x=428..438), or the blast, or the submarine gone
            // from there. (A frame may show it half painted: gone only
            // counts once it was that close.)
            auto giveUp = cameIn + 3s;
            std::optional<int> lastSeen;
            for (;;) {
                look();
                std::optional<int> subLeft = shot ? LeftmostSubmarine(*shot) : std::nullopt;
                if (blast || (subLeft && *subLeft <= 434) || (!subLeft && lastSeen && *lastSeen <= 446)) break;
                if (subLeft) lastSeen = subLeft;
                if (Clock::now() >= giveUp || !game_->Running()) break;
            }
        }
        std::ostringstream line;
        line << "the submarine came in about "
             << std::chrono::duration_cast<std::chrono::milliseconds>(cameIn - game_->StartedAt()).count()
             << " ms after the start; at the request ";
        if (shot) {
            std::optional<int> subLeft = LeftmostSubmarine(*shot), bombTop = TopmostBlack(*shot);
            line << "its silver began at " << (subLeft ? "x=" + std::to_string(*subLeft) : std::string("no x"))
                 << ", the bomb's top was " << (bombTop ? "at row " + std::to_string(*bombTop) : std::string("unseen"))
                 << (blast ? ", the blast showed" : ", no blast showed");
        }
        Note(line.str());
    }

    void WithTheHelpBoxOpenedFromTheKeyboard() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_NO_FATAL_FAILURE(PressKeys({"Tab", "Return"}));
        ASSERT_TRUE(WaitForHelpBox({})) << "Tab and Return opened no help box" << GameReport();
    }

    // The first help box, and what dismissing it brings: which box is open
    // when the request comes.
    void ThroughTheHelpBoxes(int dismissed, bool waitForTheNext) {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
        std::optional<Window> box = WaitForHelpBox({});
        ASSERT_TRUE(box) << "the help button opened no box" << GameReport();
        for (int i = 0; i < dismissed; ++i) {
            ASSERT_NO_FATAL_FAILURE(PressKeys(*box, {i == 0 ? "Return" : "space"}));
            if (i + 1 == dismissed && !waitForTheNext) return;
            std::optional<Window> next = WaitForHelpBox({*box});
            ASSERT_TRUE(next) << "the second help box did not open" << GameReport();
            box = next;
        }
    }

    void WhileTheHelpButtonIsHeldDown() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        std::optional<WindowGeometry> g = x_->Geometry(window_);
        ASSERT_TRUE(g);
        int x = g->rootX + kButton.x + kButton.width / 2, y = g->rootY + kButton.y + kButton.height / 2;
        ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove", "--sync", std::to_string(x - 3), std::to_string(y - 3),
                                         "mousemove", "--sync", std::to_string(x), std::to_string(y)}));
        mouseHeld_ = true;
        ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    }

    void DuringAKeyStorm() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_TRUE(x_->Focus(window_));
        std::string text = "5";  // a bomb shows when the storm has reached the game
        for (const Stroke& s : MakeStorm(3000))
            if (!s.named) text += s.text;
        background_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"xdotool", "type", "--delay", "0", "--", text}, EnvironmentWithout({}));
        ASSERT_TRUE(background_->Started()) << background_->StartError();
        Problems left = WaitUntil(kBombPath, [](const Screenshot& shot) {
            return TopmostBlack(shot) ? Problems{} : Problems{"the storm's first bomb did not show"};
        });
        ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
        Note(background_->Running() ? "the storm was still being typed" : "the storm had already been typed");
    }

    void WithAKeyHeldDown() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_TRUE(x_->Focus(window_));
        heldKeys_.push_back("6");
        ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "6"}));
        Problems left = WaitUntil(kShipTop, ShipTopAt(10));
        ASSERT_TRUE(left.empty()) << "the ship did not move for a 6 held down:" << Describe(left) << GameReport();
    }

    void RightAfterGrowingTheWindow() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_NO_FATAL_FAILURE(Xdotool({"windowsize", Id(), "1250", "1000"}));
    }

    void WhileCovered() {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        ASSERT_TRUE(x_->CreateCover(kPlacedX + 200, kPlacedY + 30, 500, 530, kCoverColour));
    }

    void OffTheScreen(bool putBack) {
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        x_->Unmap(window_);
        ASSERT_FALSE(x_->Viewable(window_));
        if (putBack) x_->Map(window_);
    }

    void WithTheSceneShowing() { ASSERT_NO_FATAL_FAILURE(ShowScene()); }

protected:
    void Note(const std::string& text) { std::printf("[ moment   ] %s: %s\n", GetParam().name, text.c_str()); }

    static long long worstExit_;
};

long long GameClosing::worstExit_ = -1;

TEST_P(GameClosing, ACloseRequestEndsTheGameWithStatus0) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(GetParam().prepare(*this));
    ASSERT_TRUE(game_->Running()) << "the game ended before the close request" << GameReport();
    for (int i = 0; i < GetParam().closeRequests; ++i) x_->RequestClose(window_);
    auto requested = Clock::now();
    std::optional<ExitStatus> status = game_->WaitFor(kCloseDeadline);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requested).count();
    ASSERT_TRUE(status) << "the game still runs 5 s after the close request" << GameReport();
    worstExit_ = std::max(worstExit_, ms);
    std::printf("[ exit     ] %s: %lld ms after the close request\n", GetParam().name, ms);
    RecordProperty("exit_ms", std::to_string(ms));
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

const CloseMoment kMoments[] = {
    {"AsSoonAsTheWindowExists", &GameClosing::Nothing},
    {"DuringTheTitle", &GameClosing::DuringTheTitle},
    {"RightAfterTheFirstKeys", &GameClosing::RightAfterTheFirstKeys},
    {"RightAfterABombIsDropped", &GameClosing::RightAfterABombIsDropped},
    {"WithNineBombsSinking", &GameClosing::WithNineBombsSinking},
    {"WhileASubmarineCrosses", &GameClosing::WhileASubmarineCrosses},
    {"AtTheFirstBlast", [](GameClosing& t) { t.AroundTheFirstBlast(1085ms); }},
    {"JustAfterTheFirstBlast", [](GameClosing& t) { t.AroundTheFirstBlast(1110ms); }},
    {"AsTheFirstSubmarineIsSeenTouchingTheBomb", [](GameClosing& t) { t.AroundTheFirstBlast(std::nullopt); }},
    {"WithTheHelpBoxOpenedFromTheKeyboard", &GameClosing::WithTheHelpBoxOpenedFromTheKeyboard},
    {"WithTheSecondHelpBoxOpen", [](GameClosing& t) { t.ThroughTheHelpBoxes(1, true); }},
    {"BetweenTheTwoHelpBoxes", [](GameClosing& t) { t.ThroughTheHelpBoxes(1, false); }},
    {"RightAfterTheLastHelpBoxCloses", [](GameClosing& t) { t.ThroughTheHelpBoxes(2, false); }},
    {"WhileTheHelpButtonIsHeldDown", &GameClosing::WhileTheHelpButtonIsHeldDown},
    {"DuringAKeyStorm", &GameClosing::DuringAKeyStorm},
    {"WithAKeyHeldDown", &GameClosing::WithAKeyHeldDown},
    {"RightAfterGrowingTheWindow", &GameClosing::RightAfterGrowingTheWindow},
    {"WhileCoveredByAnotherWindow", &GameClosing::WhileCovered},
    {"WhileMinimised", [](GameClosing& t) { t.OffTheScreen(false); }},
    {"RightAfterBeingRestored", [](GameClosing& t) { t.OffTheScreen(true); }},
    // The second request comes while the game is ending after the first.
    {"RightAfterAnotherCloseRequest", &GameClosing::WithTheSceneShowing, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(AwkwardMoments, GameClosing, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<CloseMoment>& info) { return info.param.name; });

// ---- Signals end the game as a close request does ----------------------------------

// Ctrl+C in the terminal that started the game, a kill, a hang-up: at once,
// with status 0, however busy the game is.
class GameSignalled : public GameClosing {};

constexpr auto kSignalDeadline = 1s;  // generous: the game takes a few ms

TEST_P(GameSignalled, EndsTheGameAtOnceWithStatus0) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(GetParam().prepare(*this));
    ASSERT_TRUE(game_->Running()) << "the game ended before the signal" << GameReport();
    auto sent = Clock::now();
    ASSERT_EQ(kill(game_->Pid(), GetParam().signal), 0);
    std::optional<ExitStatus> status = game_->WaitFor(kCloseDeadline);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    ASSERT_TRUE(status) << "the game still runs 5 s after " << strsignal(GetParam().signal) << GameReport();
    std::printf("[ signal   ] %s: %s, %lld ms to the end\n", GetParam().name, strsignal(GetParam().signal), ms);
    RecordProperty("exit_ms", std::to_string(ms));
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
    EXPECT_LE(Clock::now() - sent, kSignalDeadline) << "it took " << ms << " ms";
}

const CloseMoment kSignalMoments[] = {
    {"InterruptDuringTheTitle", &GameClosing::DuringTheTitle, SIGINT},
    {"TerminateWhileASubmarineCrosses", &GameClosing::WhileASubmarineCrosses, SIGTERM},
    {"TerminateAsTheFirstSubmarineTouchesTheBomb", [](GameClosing& t) { t.AroundTheFirstBlast(std::nullopt); },
     SIGTERM},
    {"HangUpWithTheHelpBoxOpen", &GameClosing::WithTheHelpBoxOpenedFromTheKeyboard, SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Signals, GameSignalled, ::testing::ValuesIn(kSignalMoments),
                         [](const ::testing::TestParamInfo<CloseMoment>& info) { return info.param.name; });

}  // namespace
}  // namespace window_test
