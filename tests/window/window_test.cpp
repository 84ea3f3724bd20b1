// The built game in a real window: started as its own process on the X
// display, looked at with XGetImage, played with xdotool's keys and clicks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "x_client.h"

namespace window_test {
namespace {

TEST_F(GameWindow, OpensWithItsCaptionSizeAndPlaceShowingTheTitleAndNoButton) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(x_->Caption(window_), kGameCaption);
    std::optional<WindowGeometry> g =
        WaitForGeometry(*x_, window_, SizedAndPlaced(kClientWidth, kClientHeight, kPlacedX, kPlacedY));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, kClientWidth);
    EXPECT_EQ(g->height, kClientHeight);
    EXPECT_EQ(g->rootX, kPlacedX);
    EXPECT_EQ(g->rootY, kPlacedY);
    EXPECT_TRUE(x_->TakesDeleteWindow(window_)) << "a window manager's close button would kill the game instead";
    // Already so when it first showed: the window does not jump into place.
    std::optional<FirstMap> first = FirstMapOf(window_);
    ASSERT_TRUE(first) << "the window's first map was not seen";
    EXPECT_EQ(first->width, kClientWidth);
    EXPECT_EQ(first->height, kClientHeight);
    EXPECT_EQ(first->x, kPlacedX);
    EXPECT_EQ(first->y, kPlacedY);
    EXPECT_EQ(first->Had("WM_NAME"), true) << "the window first showed without its caption";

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

// The arrows play as the digits do: Right and Left steer by the same 10 px,
// Down drops a bomb.
TEST_F(GameWindow, ArrowKeysSteerAndDropAsTheDigits) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    std::optional<Screenshot> before = WaitForShot(kBombPath, [](const Screenshot& s) { return !TopmostBlack(s); });
    ASSERT_TRUE(before);
    ASSERT_FALSE(TopmostBlack(*before)) << "something black lies under the ship before any bomb";
    for (const auto& [key, offset] : {std::pair{"Right", 10}, std::pair{"Left", 0}}) {
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        Problems left = WaitUntil(kShipArea, ShipAt(offset));
        ASSERT_TRUE(left.empty()) << "after " << key << ", the ship is not at offset " << offset << ":"
                                  << Describe(left) << GameReport();
    }
    ASSERT_NO_FATAL_FAILURE(PressKeys({"Down"}));
    Problems left = WaitUntil(kBombPath, BombBelowTheShip);
    EXPECT_TRUE(left.empty()) << "after Down:" << Describe(left) << GameReport();
}

TEST_F(GameWindow, Key5DropsABombThatSinks) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    std::optional<Screenshot> before = WaitForShot(kBombPath, [](const Screenshot& s) { return !TopmostBlack(s); });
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
    // Every step reaches the screen as it is made: a bomb sinks 2 rows
    // every 100 ms, and this polls every 20 ms, so a jump of many rows at
    // once means steps held back and shown in a burst.
    std::vector<int> rows{*first};
    left = WaitUntil(kBombPath, [&](const Screenshot& shot) {
        std::optional<int> now = TopmostBlack(shot);
        if (now && *now != rows.back()) rows.push_back(*now);
        if (now && *now >= *first + 20) return Problems{};
        std::ostringstream line;
        line << "the bomb first seen from row " << *first << " has not sunk 20 rows; its top black row is now ";
        if (now)
            line << *now;
        else
            line << "gone";
        return Problems{line.str()};
    });
    EXPECT_TRUE(left.empty()) << Describe(left) << GameReport();
    int largestJump = 0;
    std::ostringstream seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) largestJump = std::max(largestJump, rows[i] - rows[i - 1]);
        seen << " " << rows[i];
    }
    EXPECT_LE(largestJump, 20) << "the bomb's steps reach the screen in bursts; its top row was seen at" << seen.str();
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

// The boxes are modal: a click into the game's window while one is open
// gives that window the keyboard, but the keys are still the box's. The
// first key there takes the keyboard back to the box, and a key that
// closes a box closes it from there too.
TEST_F(GameWindow, WhileAHelpBoxIsOpenAKeyInTheWindowIsTheBoxs) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
    std::optional<Window> first = WaitForHelpBox({});
    ASSERT_TRUE(first) << "clicking \"Help Me!\" opened no box" << GameReport();

    // A 5 typed into the window: no bomb, and the box has the keyboard again.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"5"}));
    auto deadline = Clock::now() + kReaction;
    while (x_->FocusedWindow() != *first && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(x_->FocusedWindow(), *first) << "the box did not take the keyboard back" << GameReport();

    // Return typed into the window closes the first box; Escape there the second.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(*first)) << "Return in the game's window did not close the box" << GameReport();
    std::optional<Window> second = WaitForHelpBox({*first});
    ASSERT_TRUE(second) << "the second box did not open" << GameReport();
    ASSERT_NO_FATAL_FAILURE(PressKeys({"Escape"}));
    ASSERT_TRUE(WaitUntilGone(*second)) << "Escape in the game's window did not close the box" << GameReport();

    // The window plays again, and the 5 typed while the box was open dropped nothing.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"4"}));
    Problems left = WaitUntil(kShipArea, ShipAt(-10));
    EXPECT_TRUE(left.empty()) << Describe(left) << GameReport();
    std::optional<Screenshot> shot = Shot(kBombPath);
    ASSERT_TRUE(shot);
    EXPECT_FALSE(TopmostBlack(*shot)) << "the 5 typed while a box was open dropped a bomb";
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
    ExpectOneLineErrorAndStatus1(game, "kelvaro: cannot open a window:",
                                 "the game still runs 10 s after starting without a display");
    EXPECT_EQ(game.Output(), "");
}

// A setting that cannot work, named in the game's words, once: never a
// library's words, never the wrong cause. Needs no display of its own.
TEST(GameWithAWrongSetting, NamesItOnOneLineAndExitsWithStatus1) {
    const struct {
        std::vector<std::string> set;
        std::string line;  // its start
    } cases[] = {
        {{"SDL_VIDEODRIVER=bogus", "DISPLAY=:0"},
         "kelvaro: cannot open a window: SDL_VIDEODRIVER is \"bogus\", which names no display driver (the choices: x11"},
        {{"WAYLAND_DISPLAY=wayland-7"},
         "kelvaro: cannot open a window: the Wayland display \"wayland-7\" cannot be found, since XDG_RUNTIME_DIR "
         "is not set\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.front());
        std::vector<std::string> environment =
            EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"});
        environment.insert(environment.end(), c.set.begin(), c.set.end());
        ChildProcess game({KELVARO_BINARY}, environment);
        ASSERT_TRUE(game.Started()) << game.StartError();
        ExpectOneLineErrorAndStatus1(game, c.line, "the game still runs 10 s after starting");
    }
}

// ---- A display that goes away --------------------------------------------------

// Needs Xvfb rather than DISPLAY: the test brings a server of its own and
// takes it away under the running game.
TEST(GameOnAVanishingDisplay, EndsWhenItsXServerGoesAway) {
    PrivateXServer server;
    if (std::optional<std::string> why = server.Start()) GTEST_SKIP() << *why;
    ChildProcess game({KELVARO_BINARY}, server.GameEnvironment());
    ASSERT_TRUE(game.Started()) << game.StartError();
    {
        // Our own connection is closed before the server goes: Xlib would end this program too.
        std::unique_ptr<XClient> x = XClient::Connect(server.Name().c_str());
        ASSERT_TRUE(x);
        std::optional<Window> w = server.WaitForGameWindow(*x, game);
        ASSERT_TRUE(w) << "the game's window did not appear on " << server.Name() << "; its stderr: " << game.Errors();
    }
    server.Stop();
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status) << "the game still runs 10 s after its X server went away; its stderr: " << game.Errors();
    EXPECT_TRUE(status->exited && status->code == 1)
        << "the game crashed: " << status->Describe() << "; its stderr: " << game.Errors();
    EXPECT_EQ(game.Errors(), "kelvaro: the display has gone away (the X server closed the connection)\n");
}

// The game's address space held to what it uses now, plus this much: less
// than a window of 7900 x 5900 needs for its pixels.
bool LimitMemory(pid_t pid, long extraKb) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long sizeKb = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) sizeKb = std::atol(line.c_str() + 7);
    if (sizeKb <= 0) return false;
    rlimit limit{rlim_t(sizeKb + extraKb) * 1024, rlim_t(sizeKb + extraKb) * 1024};
    return prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

// A window too large for the memory the game may have: it says so once,
// and shows the scene in the largest room it can have, in the middle,
// black around it, never the window's own colour.
TEST(GameInAWindowTooLargeForItsMemory, ShowsTheSceneInTheMiddleBlackAroundAndSaysSoOnce) {
    PrivateXServer server;
    if (std::optional<std::string> why = server.Start({"-screen", "0", "8000x6000x24"})) GTEST_SKIP() << *why;
    ChildProcess game({KELVARO_BINARY}, server.GameEnvironment());
    ASSERT_TRUE(game.Started()) << game.StartError();
    std::unique_ptr<XClient> x;
    std::optional<Window> w;
    ASSERT_NO_FATAL_FAILURE(server.ConnectAndWaitForGameWindow(game, x, w));
    ASSERT_TRUE(LimitMemory(game.Pid(), 100 * 1024)) << "the game's memory cannot be limited";
    constexpr int kWide = 7900, kHigh = 5900;
    ASSERT_FALSE(RunTool({"env", "DISPLAY=" + server.Name(), "xdotool", "windowmove", std::to_string(*w), "0", "0",
                          "windowsize", std::to_string(*w), std::to_string(kWide), std::to_string(kHigh)}));

    // Its four corners and its middle, as the screen shows them.
    const std::vector<std::pair<int, int>> points = {{2, 2}, {kWide - 3, 2}, {2, kHigh - 3}, {kWide - 3, kHigh - 3},
                                                     {kWide / 2, kHigh / 2}};
    auto look = [&] {
        std::vector<std::optional<Rgb>> seen;
        std::optional<WindowGeometry> g = x->Geometry(*w);
        bool sized = g && g->width == kWide && g->height == kHigh;
        for (auto [px, py] : points) {
            std::optional<Screenshot> shot = sized ? x->Grab(*w, px, py, 1, 1) : std::nullopt;
            seen.push_back(shot ? std::optional<Rgb>(shot->At(px, py)) : std::nullopt);
        }
        return seen;
    };
    // The middle shows the title picture: neither the black around it nor white.
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    auto right = [&](const std::vector<std::optional<Rgb>>& seen) {
        for (std::size_t i = 0; i + 1 < seen.size(); ++i)
            if (seen[i] != black) return false;
        return seen.back() && seen.back() != black && seen.back() != white;
    };
    std::vector<std::optional<Rgb>> seen = Eventually(look, right, kReaction, [&] { return game.Running(); });
    std::ostringstream told;
    for (const auto& c : seen) told << " " << (c ? ::testing::PrintToString(*c) : "none");
    EXPECT_TRUE(right(seen)) << "corners and middle:" << told.str() << "; stderr: " << game.Errors();
    std::string said = Eventually([&] { return game.Errors(); },
                                  [](const std::string& e) { return e.find("need more memory") != std::string::npos; });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("kelvaro: the window's 7900 x 5900 pixels need more memory than the game can have"),
              std::string::npos)
        << said;

    // A click lands where the scene shows: on "Help Me!" it opens the help.
    int roomWidth = 0, roomHeight = 0;
    std::sscanf(said.c_str() + said.find("in the middle "), "in the middle %d x %d", &roomWidth, &roomHeight);
    int blocks = std::min(roomWidth / kClientWidth, roomHeight / kClientHeight);  // crisp at these sizes
    ASSERT_GT(blocks, 0) << said;
    int left = (kWide - roomWidth) / 2 + (roomWidth - kClientWidth * blocks) / 2;
    int top = (kHigh - roomHeight) / 2 + (roomHeight - kClientHeight * blocks) / 2;
    int clickX = left + (kButton.x + kButton.width / 2) * blocks, clickY = top + (kButton.y + kButton.height / 2) * blocks;
    ASSERT_TRUE(x->Focus(*w));
    ASSERT_FALSE(RunTool({"env", "DISPLAY=" + server.Name(), "xdotool", "key", "x", "mousemove", "--sync",
                          std::to_string(clickX - 3), std::to_string(clickY - 3), "mousemove", "--sync",
                          std::to_string(clickX), std::to_string(clickY), "click", "1"}));
    EXPECT_TRUE(x->WaitForNewWindow(game.Pid(), kBoxCaption, {}, Clock::now() + kReaction,
                                    [&] { return game.Running(); }))
        << "a click on \"Help Me!\" at (" << clickX << "," << clickY << ") opened no help box";
    x.reset();
    game.Terminate(kExit);
}

// The first submarine's scene on a screen four times the usual size may
// take a while on a busy machine.
constexpr auto kSlowScene = 9s;

// A display of twice the usual density: the whole scene at twice the size,
// every scene pixel a uniform 2 x 2 block. The window has that size from
// the moment it first shows: a player never sees it jump from 1:1.
TEST(GameOnADenseDisplay, ShowsTheSceneTwiceAsLargeAndCrisp) {
    PrivateXServer server;
    if (std::optional<std::string> why = server.Start({"-screen", "0", "2400x1600x24", "-dpi", "192"}))
        GTEST_SKIP() << *why;
    std::unique_ptr<MapWatch> watch = MapWatch::Start(server.Name().c_str());
    ASSERT_TRUE(watch);
    ChildProcess game({KELVARO_BINARY}, server.GameEnvironment());
    ASSERT_TRUE(game.Started()) << game.StartError();
    std::unique_ptr<XClient> x;
    std::optional<Window> w;
    ASSERT_NO_FATAL_FAILURE(server.ConnectAndWaitForGameWindow(game, x, w));
    std::optional<FirstMap> first = watch->WaitForFirstMap(*w, Clock::now() + kReaction);
    ASSERT_TRUE(first) << "the window's first map was not seen";
    EXPECT_EQ(first->width, 2 * 1073) << "the window first showed at this width";
    EXPECT_EQ(first->height, 2 * 721) << "the window first showed at this height";
    std::optional<WindowGeometry> size = WaitForGeometry(
        *x, *w, [](const WindowGeometry& g) { return g.width == 2 * 1073 && g.height == 2 * 721; });
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 2 * 1073);
    EXPECT_EQ(size->height, 2 * 721);

    // The first submarine takes the title away: then the scene shows. The
    // hull's left outline at scene x = 368 is window columns 736 and 737.
    auto crisp = [&]() -> Problems {
        std::optional<Screenshot> sky = x->Grab(*w, 2 * 600, 2 * 100, 1, 1);
        if (!sky || sky->At(2 * 600, 2 * 100) != kSky) return {"the scene does not show: no sky at scene (600,100)"};
        std::optional<Screenshot> shot = x->Grab(*w, 2 * 360, 2 * 340, 2 * 20, 2 * 10);
        if (!shot) return {"the window's pixels cannot be read"};
        Problems out;
        const std::pair<int, Rgb> columns[] = {{734, kSky}, {735, kSky}, {736, kBlack}, {737, kBlack}, {738, kHull}};
        for (int wy = 2 * 340; wy < 2 * 350; ++wy)
            for (auto [wx, colour] : columns)
                if (shot->At(wx, wy) != colour) {
                    std::ostringstream line;
                    line << "at window (" << wx << "," << wy << ") expected " << colour << ", saw " << shot->At(wx, wy);
                    out.push_back(line.str());
                }
        return out;
    };
    Problems left = Eventually(crisp, NothingWrong, kFirstSubmarine + kSlowScene, [&] { return game.Running(); });
    EXPECT_TRUE(left.empty()) << "the scene at twice the size is not crisp:" << Describe(left)
                              << "\nThe game's stderr: " << game.Errors();
    x->RequestClose(*w);
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
}

}  // namespace
}  // namespace window_test
