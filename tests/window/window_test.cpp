// The built game in a real window: started as its own process on the X
// display, looked at with XGetImage, played with xdotool's keys and clicks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "x_client.h"

namespace window_test {
namespace {

constexpr const char* kGameCaption = "Kelvaro - as coded by Corvineth";
constexpr const char* kBoxCaption = "Kelvaro by Ostrevan(2003)";
constexpr int kClientWidth = 1073, kClientHeight = 721;
constexpr int kPlacedX = 339, kPlacedY = 193;

constexpr Rgb kWindowColour{236, 233, 216};  // also the button's face
constexpr Rgb kSky{0, 0, 255}, kSea{0, 255, 255}, kHull{192, 220, 192};
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kSilver{192, 192, 192};

// The first submarine arrives this long after the game starts, and takes
// the title picture away by itself. A title seen gone earlier was a key's doing.
constexpr auto kFirstSubmarine = 6s;

// Generous bounds for the game to react: these machines are shared and busy.
constexpr auto kReaction = 5s;
constexpr auto kWindowAppears = 10s;
constexpr auto kExit = 10s;

struct Rect {
    int x, y, width, height;
};

// One thing the picture should show at a point.
struct Expect {
    int x, y;
    Rgb colour;
    const char* what;
};

using Problems = std::vector<std::string>;
using Checker = std::function<Problems(const Screenshot&)>;

std::string Describe(const Problems& problems) {
    std::ostringstream out;
    for (std::size_t i = 0; i < problems.size() && i < 12; ++i) out << "\n  " << problems[i];
    if (problems.size() > 12) out << "\n  ... and " << problems.size() - 12 << " more";
    return out.str();
}

Problems Check(const Screenshot& shot, const std::vector<Expect>& points) {
    Problems out;
    for (const Expect& e : points) {
        if (!shot.Contains(e.x, e.y)) {
            out.push_back(std::string(e.what) + " at (" + std::to_string(e.x) + "," + std::to_string(e.y) +
                          ") is off the screen: use a larger X screen");
            continue;
        }
        Rgb seen = shot.At(e.x, e.y);
        if (seen == e.colour) continue;
        std::ostringstream line;
        line << e.what << " at (" << e.x << "," << e.y << "): expected " << e.colour << ", saw " << seen;
        out.push_back(line.str());
    }
    return out;
}

// ---- What the picture should be -------------------------------------------

// The title picture: a dark blue ground. These points lie clear of its lettering.
bool IsTitleGround(Rgb c) { return c.b > c.r && c.b > c.g && c.r < 130 && c.g < 130 && c.b < 130; }
const std::vector<std::pair<int, int>> kTitleGround = {{5, 5}, {20, 700}, {900, 20}, {540, 690}, {700, 420}};

// The help button, shown together with the scene.
constexpr Rect kButton{264, 48, 73, 33};
const std::vector<Expect> kButtonLooks = {
    {266, 50, kWindowColour, "button face"},  {333, 50, kWindowColour, "button face"},
    {266, 77, kWindowColour, "button face"},  {333, 77, kWindowColour, "button face"},
    {264, 48, kWhite, "button's light edge"}, {336, 80, kBlack, "button's dark edge"},
};

// The scene away from the ship: the window's colour above the sky, sky, sea.
const std::vector<Expect> kSceneLooks = {
    {20, 3, kWindowColour, "strip above the sky"}, {500, 7, kWindowColour, "strip above the sky"},
    {700, 200, kSky, "sky"},   {150, 250, kSky, "sky"},   {600, 359, kSky, "sky's lowest row"},
    {600, 361, kSea, "sea's top row"}, {100, 600, kSea, "sea"}, {800, 700, kSea, "sea"},
};

// The ship's five shapes, in the order they are painted, when the ship
// stands at its start plus `offset` pixels. Each is filled and outlined in black.
struct ShipPart {
    int left, top, width, height;
    Rgb fill;
};
const ShipPart kShip[] = {
    {368, 336, 137, 25, kHull}, {408, 296, 17, 25, kRed}, {392, 320, 89, 17, kWhite},
    {432, 296, 17, 25, kRed},   {456, 296, 17, 25, kRed},
};

Rgb ShipPicture(int offset, int x, int y) {
    Rgb colour = y < 360 ? kSky : y == 360 ? kBlack : kSea;  // the sea's outline is the water line
    for (const ShipPart& p : kShip) {
        int left = p.left + offset, right = left + p.width - 1, bottom = p.top + p.height - 1;
        if (x < left || x > right || y < p.top || y > bottom) continue;
        colour = x == left || x == right || y == p.top || y == bottom ? kBlack : p.fill;
    }
    return colour;
}

// Around the ship, wide enough for the moves the tests make.
constexpr Rect kShipArea{330, 290, 220, 80};

Checker ShipAt(int offset) {
    return [offset](const Screenshot& shot) {
        Problems out;
        for (int y = kShipArea.y; y < kShipArea.y + kShipArea.height; ++y)
            for (int x = kShipArea.x; x < kShipArea.x + kShipArea.width; ++x) {
                if (!shot.Contains(x, y)) {
                    out.push_back("the ship's surroundings are off the screen: use a larger X screen");
                    return out;
                }
                Rgb want = ShipPicture(offset, x, y), seen = shot.At(x, y);
                if (want == seen) continue;
                std::ostringstream line;
                line << "ship moved by " << offset << ": at (" << x << "," << y << ") expected " << want << ", saw "
                     << seen;
                out.push_back(line.str());
            }
        return out;
    };
}

Checker TitleShowing() {
    return [](const Screenshot& shot) {
        Problems out;
        for (auto [x, y] : kTitleGround) {
            if (shot.Contains(x, y) && IsTitleGround(shot.At(x, y))) continue;
            std::ostringstream line;
            line << "title's dark blue ground at (" << x << "," << y << ")";
            if (shot.Contains(x, y)) line << ": saw " << shot.At(x, y);
            out.push_back(line.str());
        }
        return out;
    };
}

Checker SceneShowing(int shipOffset) {
    return [shipOffset](const Screenshot& shot) {
        Problems out = Check(shot, kSceneLooks);
        for (std::string& p : Check(shot, kButtonLooks)) out.push_back(std::move(p));
        for (std::string& p : ShipAt(shipOffset)(shot)) out.push_back(std::move(p));
        return out;
    };
}

// ---- The game in its window -------------------------------------------------

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set: there is no X server to show the game on";
        x_ = XClient::Connect();
        ASSERT_TRUE(x_) << "cannot connect to the X display \"" << display << "\"";
    }

    void TearDown() override {
        if (game_ && game_->Running()) game_->Kill();
    }

    // Starts the game and waits for its window.
    void Launch() {
        game_ = std::make_unique<ChildProcess>(std::vector<std::string>{KELVARO_BINARY}, EnvironmentWithout({}));
        ASSERT_TRUE(game_->Started()) << game_->StartError();
        std::optional<Window> w = x_->WaitForNewWindow(game_->Pid(), kGameCaption, {}, Clock::now() + kWindowAppears,
                                                       [&] { return game_->Running(); });
        ASSERT_TRUE(w) << "no window captioned \"" << kGameCaption << "\" appeared" << GameReport();
        window_ = *w;
    }

    std::string GameReport() {
        std::string out = "\nThe game ";
        if (!game_) return out + "was not started.";
        if (game_->Running())
            out += "still runs.";
        else if (auto status = game_->WaitFor(0s))
            out += status->Describe() + ".";
        std::string errors = game_->Errors();
        return out + (errors.empty() ? " It wrote nothing on stderr." : " Its stderr:\n" + errors);
    }

    Clock::duration SinceStart() const { return Clock::now() - game_->StartedAt(); }

    std::optional<Screenshot> Shot(const Rect& r) { return x_->Grab(window_, r.x, r.y, r.width, r.height); }

    // Looks at the rectangle until `check` finds nothing wrong, calling
    // `nudge` now and then meanwhile. Returns what was still wrong at the deadline.
    Problems WaitUntil(const Rect& area, const Checker& check, Clock::duration timeout = kReaction,
                       const std::function<void()>& nudge = {}) {
        auto deadline = Clock::now() + timeout;
        auto nextNudge = Clock::now();
        for (;;) {
            if (nudge && Clock::now() >= nextNudge) {
                nudge();
                nextNudge = Clock::now() + 1s;
            }
            std::optional<Screenshot> shot = Shot(area);
            Problems problems = shot ? check(*shot) : Problems{"the window's pixels cannot be read"};
            if (problems.empty() || Clock::now() >= deadline) return problems;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Gives a window the keyboard and presses keys there, as a player would.
    void PressKeys(Window w, const std::vector<std::string>& keys) {
        ASSERT_TRUE(x_->Focus(w)) << "the window 0x" << std::hex << w << " does not take the keyboard focus";
        std::vector<std::string> command = {"xdotool", "key", "--delay", "20"};
        command.insert(command.end(), keys.begin(), keys.end());
        std::optional<std::string> failure = RunTool(command);
        ASSERT_FALSE(failure) << *failure;
    }
    void PressKeys(const std::vector<std::string>& keys) { PressKeys(window_, keys); }

    // Clicks the left button at a point of a window's client area.
    void Click(Window w, int x, int y) {
        std::optional<WindowGeometry> g = x_->Geometry(w);
        ASSERT_TRUE(g) << "the window 0x" << std::hex << w << " has gone";
        int rx = g->rootX + x, ry = g->rootY + y;
        // Come from a little way off, so that the window sees the pointer arrive.
        std::optional<std::string> failure =
            RunTool({"xdotool", "mousemove", "--sync", std::to_string(rx - 3), std::to_string(ry - 3), "mousemove",
                     "--sync", std::to_string(rx), std::to_string(ry), "click", "1"});
        ASSERT_FALSE(failure) << *failure;
    }

    // Types "x" until the title makes way for the scene. The first key may
    // come before the game is ready for it, so it is typed again now and then.
    void ShowScene() {
        Problems left = WaitUntil({0, 0, kClientWidth, kClientHeight}, SceneShowing(0), kReaction,
                                  [&] { PressKeys({"x"}); });
        sceneSeenAfter_ = SinceStart();
        ASSERT_TRUE(left.empty()) << "after typing \"x\" the scene is not right:" << Describe(left) << GameReport();
    }

    // The help boxes open at the moment, by their windows.
    std::vector<Window> HelpBoxes() { return x_->FindWindows(game_->Pid(), kBoxCaption); }

    // Waits for a help box other than `known` to open.
    std::optional<Window> WaitForHelpBox(const std::vector<Window>& known) {
        return x_->WaitForNewWindow(game_->Pid(), kBoxCaption, known, Clock::now() + kReaction,
                                    [&] { return game_->Running(); });
    }

    // Waits for a help box to close.
    bool WaitUntilGone(Window box) {
        auto deadline = Clock::now() + kReaction;
        for (;;) {
            std::vector<Window> open = HelpBoxes();
            if (std::find(open.begin(), open.end(), box) == open.end()) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    std::unique_ptr<XClient> x_;
    std::unique_ptr<ChildProcess> game_;
    Window window_ = 0;
    Clock::duration sceneSeenAfter_{};
};

TEST_F(GameWindow, OpensWithItsCaptionSizeAndPlaceShowingTheTitleAndNoButton) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(x_->Caption(window_), kGameCaption);
    std::optional<WindowGeometry> g = x_->Geometry(window_);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, kClientWidth);
    EXPECT_EQ(g->height, kClientHeight);
    EXPECT_EQ(g->rootX, kPlacedX);
    EXPECT_EQ(g->rootY, kPlacedY);
    EXPECT_TRUE(x_->TakesDeleteWindow(window_)) << "a window manager's close button would kill the game instead";

    // The title and the button's place are judged on the same screenshot.
    std::optional<Screenshot> shot;
    Problems left = WaitUntil({0, 0, kClientWidth, kClientHeight}, [&](const Screenshot& s) {
        shot = s;
        return TitleShowing()(s);
    });
    if (!left.empty() && SinceStart() >= kFirstSubmarine)
        GTEST_SKIP() << "the machine is too slow to see the title before the first submarine takes it away";
    ASSERT_TRUE(left.empty()) << "the title picture is not shown:" << Describe(left) << GameReport();

    // With the title up, the button's place shows only the title's ground.
    Problems button;
    for (int y = kButton.y; y < kButton.y + kButton.height; ++y)
        for (int x = kButton.x; x < kButton.x + kButton.width; ++x)
            if (!IsTitleGround(shot->At(x, y))) {
                std::ostringstream line;
                line << "at (" << x << "," << y << ") saw " << shot->At(x, y);
                button.push_back(line.str());
            }
    EXPECT_TRUE(button.empty()) << "the help button shows over the title:" << Describe(button);
}

TEST_F(GameWindow, ATypedKeyShowsTheSceneWithTheShipAndTheHelpButton) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    if (sceneSeenAfter_ >= kFirstSubmarine)
        GTEST_SKIP() << "the scene came only after the first submarine, which shows it by itself";
}

TEST_F(GameWindow, Keys6And4MoveTheShipTenPixels) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    // Each step checks the whole ship, and that the place it left shows the sky again.
    const struct {
        const char* key;
        int offset;
    } steps[] = {{"6", 10}, {"6", 20}, {"4", 10}, {"4", 0}, {"4", -10}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after key ") + step.key + ", ship expected at offset " +
                     std::to_string(step.offset));
        ASSERT_NO_FATAL_FAILURE(PressKeys({step.key}));
        Problems left = WaitUntil(kShipArea, ShipAt(step.offset));
        ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
    }
}

// The first bomb's box lies 60 px right of the hull's left edge and starts 32 px
// below its top; a black disc there sinks 2 px a step.
constexpr int kBombColumn = 433;
constexpr Rect kBombPath{kBombColumn, 362, 1, 120};

std::optional<int> TopmostBlack(const Screenshot& shot) {
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        if (shot.At(kBombColumn, y) == kBlack) return y;
    return std::nullopt;
}

TEST_F(GameWindow, Key5DropsABombThatSinks) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    std::optional<Screenshot> before = Shot(kBombPath);
    ASSERT_TRUE(before);
    ASSERT_FALSE(TopmostBlack(*before)) << "something black lies under the ship before any bomb";

    ASSERT_NO_FATAL_FAILURE(PressKeys({"5"}));
    std::optional<int> first;
    Problems left = WaitUntil(kBombPath, [&](const Screenshot& shot) {
        first = TopmostBlack(shot);
        return first ? Problems{} : Problems{"no black bomb below the hull in column 433, rows 362..481"};
    });
    ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
    EXPECT_GE(*first, 368) << "the bomb starts higher than its first box, (428,368)-(438,378)";

    // Sinking: the disc shows further down, and its old place is sea again.
    left = WaitUntil(kBombPath, [&](const Screenshot& shot) {
        std::optional<int> now = TopmostBlack(shot);
        if (now && *now >= *first + 6) return Problems{};
        std::ostringstream line;
        line << "the bomb first seen from row " << *first << " has not sunk 6 rows; its top black row is now ";
        if (now)
            line << *now;
        else
            line << "gone";
        return Problems{line.str()};
    });
    EXPECT_TRUE(left.empty()) << Describe(left) << GameReport();
}

TEST_F(GameWindow, HelpButtonShowsTwoBoxesInTurnWhileTheWindowIgnoresKeys) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    // Each round clicks the button and dismisses its two boxes in two ways.
    // In the first round a "6" goes to the game window while a box is open:
    // it must be ignored, which the ship's place at the end shows. The last
    // box goes with the space bar: letting go of it must not reach the window.
    const struct {
        const char* first;
        const char* second;
    } rounds[] = {{"Return", "click OK"}, {"Escape", "space"}};
    bool typedIntoTheWindow = false;
    for (const auto& round : rounds) {
        SCOPED_TRACE(std::string("boxes dismissed with ") + round.first + ", then " + round.second);
        ASSERT_TRUE(HelpBoxes().empty());
        ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
        std::optional<Window> box = WaitForHelpBox({});
        ASSERT_TRUE(box) << "clicking \"Help Me!\" opened no box captioned \"" << kBoxCaption << "\""
                         << GameReport();
        std::optional<Window> previous;
        for (const char* dismiss : {round.first, round.second}) {
            if (!typedIntoTheWindow) {
                ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
                typedIntoTheWindow = true;
            }
            if (previous) {
                box = WaitForHelpBox({*previous});
                ASSERT_TRUE(box) << "the second box did not open after the first was dismissed" << GameReport();
            }
            EXPECT_EQ(HelpBoxes().size(), 1u) << "one box at a time";
            if (std::string(dismiss) == "click OK") {
                std::optional<WindowGeometry> g = x_->Geometry(*box);
                ASSERT_TRUE(g);
                ASSERT_NO_FATAL_FAILURE(Click(*box, g->width / 2, g->height - 25));  // the OK button's middle
            } else {
                ASSERT_NO_FATAL_FAILURE(PressKeys(*box, {dismiss}));
            }
            ASSERT_TRUE(WaitUntilGone(*box)) << "the box stays open after " << dismiss << GameReport();
            previous = box;
        }
        EXPECT_TRUE(HelpBoxes().empty()) << "a help box is open after both were dismissed";
    }

    // The window answers keys again: one "4" puts the ship 10 px left of its
    // start. Had the "6" counted, it would be back at the start; had a box
    // opened again, the "4" would not count.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"4"}));
    Problems left = WaitUntil(kShipArea, ShipAt(-10));
    EXPECT_TRUE(left.empty()) << HelpBoxes().size() << " help box(es) open now." << Describe(left) << GameReport();
}

// ---- Closing ------------------------------------------------------------------

enum class Moment { AtTheTitle, WithABombSinking, WhileAHelpBoxIsOpen };

const char* NameOf(Moment m) {
    switch (m) {
        case Moment::AtTheTitle: return "AtTheTitle";
        case Moment::WithABombSinking: return "WithABombSinking";
        case Moment::WhileAHelpBoxIsOpen: return "WhileAHelpBoxIsOpen";
    }
    return "Unknown";
}
void PrintTo(Moment m, std::ostream* out) { *out << NameOf(m); }

class GameWindowClosing : public GameWindow, public ::testing::WithParamInterface<Moment> {};

TEST_P(GameWindowClosing, ACloseRequestEndsTheGameWithStatus0) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    switch (GetParam()) {
        case Moment::AtTheTitle:
            break;
        case Moment::WithABombSinking: {
            ASSERT_NO_FATAL_FAILURE(ShowScene());
            ASSERT_NO_FATAL_FAILURE(PressKeys({"5"}));
            Problems left = WaitUntil(kBombPath, [](const Screenshot& shot) {
                return TopmostBlack(shot) ? Problems{} : Problems{"no bomb seen"};
            });
            ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
            break;
        }
        case Moment::WhileAHelpBoxIsOpen:
            ASSERT_NO_FATAL_FAILURE(ShowScene());
            ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
            ASSERT_TRUE(WaitForHelpBox({})) << GameReport();
            break;
    }
    x_->RequestClose(window_);
    std::optional<ExitStatus> status = game_->WaitFor(kExit);
    ASSERT_TRUE(status) << "the game did not end within 10 s of a close request" << GameReport();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

INSTANTIATE_TEST_SUITE_P(Moments, GameWindowClosing,
                         ::testing::Values(Moment::AtTheTitle, Moment::WithABombSinking, Moment::WhileAHelpBoxIsOpen),
                         [](const ::testing::TestParamInfo<Moment>& info) { return NameOf(info.param); });

// ---- Submarines ---------------------------------------------------------------

// The rows around the first submarine's depth: it fills rows 380..389.
constexpr Rect kSubmarineBand{0, 370, kClientWidth, 31};

struct SilverSeen {
    int count = 0, left = 0, right = 0;
    Problems outside;  // silver outside rows 380..389
};

SilverSeen FindSilver(const Screenshot& shot) {
    SilverSeen s{0, shot.Right(), -1, {}};
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        for (int x = shot.Left(); x < shot.Right(); ++x) {
            if (shot.At(x, y) != kSilver) continue;
            if (y < 380 || y > 389) {
                s.outside.push_back("silver at (" + std::to_string(x) + "," + std::to_string(y) + ")");
                continue;
            }
            ++s.count;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
        }
    return s;
}

TEST_F(GameWindow, TheFirstSubmarineComesInByItselfCrossesLeftwardAndTheGameStillCloses) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    SilverSeen first;
    Problems left = WaitUntil(kSubmarineBand, [&](const Screenshot& shot) {
        first = FindSilver(shot);
        return first.count >= 20 ? Problems{} : Problems{"no submarine on rows 380..389"};
    }, 12s - SinceStart());
    ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
    EXPECT_TRUE(first.outside.empty()) << Describe(first.outside);
    EXPECT_LE(first.right - first.left, 50) << "a submarine is 50 px long: its old places are not wiped";

    // It moves left, its trail wiped behind it.
    SilverSeen later;
    left = WaitUntil(kSubmarineBand, [&](const Screenshot& shot) {
        later = FindSilver(shot);
        if (later.count >= 20 && later.left <= first.left - 30) return Problems{};
        return Problems{"the submarine first seen from x=" + std::to_string(first.left) +
                        " has not moved 30 px left; now seen from x=" + std::to_string(later.left)};
    });
    EXPECT_TRUE(left.empty()) << Describe(left) << GameReport();
    EXPECT_TRUE(later.outside.empty()) << Describe(later.outside);
    EXPECT_LE(later.right - later.left, 50) << "a submarine is 50 px long: its old places are not wiped";

    // No key was typed, yet the title is gone and the scene with its button shows.
    Problems scene = WaitUntil({0, 0, kClientWidth, kClientHeight}, [](const Screenshot& shot) {
        Problems out = Check(shot, kSceneLooks);
        for (std::string& p : Check(shot, kButtonLooks)) out.push_back(std::move(p));
        return out;
    });
    EXPECT_TRUE(scene.empty()) << "the first submarine did not bring the scene:" << Describe(scene);

    // And a close request still ends the game cleanly with submarines under way.
    x_->RequestClose(window_);
    std::optional<ExitStatus> status = game_->WaitFor(kExit);
    ASSERT_TRUE(status) << "the game did not end within 10 s of a close request" << GameReport();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

// ---- No display -----------------------------------------------------------------

// Needs no X server: the game is started with no display to open.
TEST(GameWithoutADisplay, SaysSoOnOneLineAndExitsWithStatus1) {
    ChildProcess game({KELVARO_BINARY}, EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"}));
    ASSERT_TRUE(game.Started()) << game.StartError();
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status) << "the game still runs 10 s after starting without a display";
    EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();

    std::string errors = game.Errors();
    const std::string prefix = "kelvaro: cannot open a window:";
    EXPECT_EQ(errors.compare(0, prefix.size(), prefix), 0) << "stderr: " << errors;
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), '\n') << "stderr: " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "stderr: " << errors;
    EXPECT_EQ(game.Output(), "");
}

// ---- A display that goes away --------------------------------------------------

// An X server of the test's own, on a display number nobody uses.
class PrivateXServer {
public:
    // Starts Xvfb; says why not when it cannot.
    std::optional<std::string> Start() {
        for (int n = 150; n < 200; ++n) {
            std::string number = std::to_string(n);
            if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0 ||
                access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0)
                continue;
            name_ = ":" + number;
            server_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", name_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                EnvironmentWithout({}));
            if (!server_->Started()) return "Xvfb cannot be started: " + server_->StartError();
            auto deadline = Clock::now() + 10s;
            while (server_->Running() && Clock::now() < deadline) {
                if (XClient::Connect(name_.c_str())) return std::nullopt;
                std::this_thread::sleep_for(50ms);
            }
            server_->Terminate(5s);  // another server took the number meanwhile: try the next
        }
        return "no free display number for a private Xvfb";
    }
    const std::string& Name() const { return name_; }
    // Ends the server as a session's end would: SIGTERM.
    void Stop() {
        if (server_) server_->Terminate(10s);
    }
    ~PrivateXServer() { Stop(); }

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
};

// Needs Xvfb rather than DISPLAY: the test brings a server of its own and
// takes it away under the running game.
TEST(GameOnAVanishingDisplay, EndsWhenItsXServerGoesAway) {
    PrivateXServer server;
    if (std::optional<std::string> why = server.Start()) GTEST_SKIP() << *why;
    std::vector<std::string> environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
    environment.push_back("DISPLAY=" + server.Name());
    ChildProcess game({KELVARO_BINARY}, environment);
    ASSERT_TRUE(game.Started()) << game.StartError();
    {
        // Our own connection is closed before the server goes: Xlib would end this program too.
        std::unique_ptr<XClient> x = XClient::Connect(server.Name().c_str());
        ASSERT_TRUE(x);
        std::optional<Window> w = x->WaitForNewWindow(game.Pid(), kGameCaption, {}, Clock::now() + kWindowAppears,
                                                      [&] { return game.Running(); });
        ASSERT_TRUE(w) << "the game's window did not appear on " << server.Name() << "; its stderr: " << game.Errors();
    }
    server.Stop();
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status) << "the game still runs 10 s after its X server went away; its stderr: " << game.Errors();
    EXPECT_TRUE(status->exited || status->signal == SIGPIPE)
        << "the game crashed: " << status->Describe() << "; its stderr: " << game.Errors();
}

}  // namespace
}  // namespace window_test
