// What the real-window tests share: the game's window and what its picture
// should show, and a fixture that starts the game and looks at it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "map_watch.h"
#include "x_client.h"

namespace window_test {

inline constexpr const char* kGameCaption = "Kelvaro - as coded by Corvineth";
inline constexpr const char* kBoxCaption = "Kelvaro by Ostrevan(2003)";
inline constexpr int kClientWidth = 1073, kClientHeight = 721;
inline constexpr int kPlacedX = 339, kPlacedY = 193;

inline constexpr Rgb kWindowColour{236, 233, 216};  // also the button's face
inline constexpr Rgb kSky{0, 0, 255}, kSea{0, 255, 255}, kHull{192, 220, 192};
inline constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kSilver{192, 192, 192};

// The first submarine arrives this long after the game starts, and takes
// the title picture away by itself. A title seen gone earlier was a key's doing.
inline constexpr auto kFirstSubmarine = 6s;

// Generous bounds for the game to react: these machines are shared and busy.
inline constexpr auto kReaction = 5s;
inline constexpr auto kWindowAppears = 10s;
inline constexpr auto kExit = 10s;

// Looks with `look` again and again, `pause` apart, until `good` takes what
// it saw, the time is up or `stillHoping` says there is no point; gives back
// what it saw last. The caller then judges that: when the time ran out, the
// failure tells what there was at the end, not what there was at some other moment.
template <class Look, class Good>
auto Eventually(Look&& look, Good&& good, Clock::duration timeout = kReaction,
                const std::function<bool()>& stillHoping = {}, Clock::duration pause = 20ms) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto seen = look();
        if (good(seen) || Clock::now() >= deadline || (stillHoping && !stillHoping())) return seen;
        std::this_thread::sleep_for(pause);
    }
}

inline std::ostream& operator<<(std::ostream& out, const WindowGeometry& g) {
    return out << g.width << "x" << g.height << " at (" << g.rootX << "," << g.rootY << ")";
}

// Waits until the window's size and place are as `wanted` says; gives what
// they were last, nothing if the window has gone.
inline std::optional<WindowGeometry> WaitForGeometry(XClient& x, Window w,
                                                     const std::function<bool(const WindowGeometry&)>& wanted,
                                                     Clock::duration timeout = kReaction,
                                                     const std::function<bool()>& stillHoping = {}) {
    return Eventually([&] { return x.Geometry(w); },
                      [&](const std::optional<WindowGeometry>& g) { return !g || wanted(*g); }, timeout, stillHoping);
}

// A window this large, there.
inline std::function<bool(const WindowGeometry&)> SizedAndPlaced(int width, int height, int rootX, int rootY) {
    return [=](const WindowGeometry& g) {
        return g.width == width && g.height == height && g.rootX == rootX && g.rootY == rootY;
    };
}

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

// For Eventually: what a Checker or the like found is all right.
inline bool NothingWrong(const Problems& problems) { return problems.empty(); }

inline std::string Describe(const Problems& problems) {
    std::ostringstream out;
    for (std::size_t i = 0; i < problems.size() && i < 12; ++i) out << "\n  " << problems[i];
    if (problems.size() > 12) out << "\n  ... and " << problems.size() - 12 << " more";
    return out.str();
}

// For failure messages: whether the game still runs, how it ended, what it wrote on stderr.
inline std::string ReportOn(ChildProcess* game) {
    std::string out = "\nThe game ";
    if (!game) return out + "was not started.";
    if (game->Running())
        out += "still runs.";
    else if (auto status = game->WaitFor(std::chrono::seconds(0)))
        out += status->Describe() + ".";
    std::string errors = game->Errors();
    return out + (errors.empty() ? " It wrote nothing on stderr." : " Its stderr:\n" + errors);
}

// A start that cannot go on: the game ends by itself with status 1 and says
// why on exactly one line of stderr, beginning with `prefix`.
inline void ExpectOneLineErrorAndStatus1(ChildProcess& game, const std::string& prefix, const char* stillRuns) {
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status) << stillRuns;
    EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
    std::string errors = game.Errors();
    EXPECT_EQ(errors.compare(0, prefix.size(), prefix), 0) << "stderr: " << errors;
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), '\n') << "stderr: " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "stderr: " << errors;
}

inline Problems Check(const Screenshot& shot, const std::vector<Expect>& points) {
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
inline bool IsTitleGround(Rgb c) { return c.b > c.r && c.b > c.g && c.r < 130 && c.g < 130 && c.b < 130; }
inline const std::vector<std::pair<int, int>> kTitleGround = {{5, 5}, {20, 700}, {900, 20}, {540, 690}, {700, 420}};

// The help button, shown together with the scene.
inline constexpr Rect kButton{264, 48, 73, 33};
inline const std::vector<Expect> kButtonLooks = {
    {266, 50, kWindowColour, "button face"},  {333, 50, kWindowColour, "button face"},
    {266, 77, kWindowColour, "button face"},  {333, 77, kWindowColour, "button face"},
    {264, 48, kWhite, "button's light edge"}, {336, 80, kBlack, "button's dark edge"},
};

// The scene away from the ship: the window's colour above the sky, sky, sea.
inline const std::vector<Expect> kSceneLooks = {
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
inline const ShipPart kShip[] = {
    {368, 336, 137, 25, kHull}, {408, 296, 17, 25, kRed}, {392, 320, 89, 17, kWhite},
    {432, 296, 17, 25, kRed},   {456, 296, 17, 25, kRed},
};

inline Rgb ShipPicture(int offset, int x, int y) {
    Rgb colour = y < 360 ? kSky : y == 360 ? kBlack : kSea;  // the sea's outline is the water line
    for (const ShipPart& p : kShip) {
        int left = p.left + offset, right = left + p.width - 1, bottom = p.top + p.height - 1;
        if (x < left || x > right || y < p.top || y > bottom) continue;
        colour = x == left || x == right || y == p.top || y == bottom ? kBlack : p.fill;
    }
    return colour;
}

// Around the ship, wide enough for the moves the tests make.
inline constexpr Rect kShipArea{330, 290, 220, 80};

inline Checker ShipAt(int offset) {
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

inline Checker TitleShowing() {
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

inline Checker SceneShowing(int shipOffset) {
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
        // A busy server may turn a connection away for a moment: try again for a while.
        auto deadline = Clock::now() + kReaction;
        while (!(x_ = XClient::Connect()) && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(x_) << "cannot connect to the X display \"" << display << "\"";
    }

    void TearDown() override {
        if (game_ && game_->Running()) game_->Kill();
    }

    // Starts the game (or another program of the platform's, showing a
    // window of that caption) with this environment and waits for its
    // window. Its windows are watched from before it starts, so their
    // first map is seen.
    void Launch(const char* program = KELVARO_BINARY, const char* caption = kGameCaption,
                const std::vector<std::string>& environment = EnvironmentWithout({})) {
        watch_ = MapWatch::Start();
        ASSERT_TRUE(watch_) << "cannot watch the X display's windows";
        game_ = std::make_unique<ChildProcess>(std::vector<std::string>{program}, environment);
        ASSERT_TRUE(game_->Started()) << game_->StartError();
        std::optional<Window> w = x_->WaitForNewWindow(game_->Pid(), caption, {}, Clock::now() + kWindowAppears,
                                                       [&] { return game_->Running(); });
        ASSERT_TRUE(w) << "no window captioned \"" << caption << "\" appeared" << GameReport();
        window_ = *w;
    }

    std::string GameReport() { return ReportOn(game_.get()); }

    // How a window of the game's was when it first showed. A busy machine
    // may let it show before the watcher looked at it: then whatever was
    // set by that look cannot be told at the map, and is not judged.
    std::optional<FirstMap> FirstMapOf(Window w) {
        std::optional<FirstMap> first = watch_->WaitForFirstMap(w, Clock::now() + kReaction);
        if (first && first->properties.size() < MapWatch::kWatched.size())
            std::printf("[ first map] the window showed before the watcher looked at it\n");
        return first;
    }

    Clock::duration SinceStart() const { return Clock::now() - game_->StartedAt(); }

    // A rectangle of the scene, as the window shows it where the scene lies
    // in it crisp at 1:1 (sceneOrigin_: its top-left in the window).
    std::optional<Screenshot> Shot(const Rect& r) {
        std::optional<Screenshot> shot =
            x_->Grab(window_, r.x + sceneOrigin_.x, r.y + sceneOrigin_.y, r.width, r.height);
        if (!shot || (sceneOrigin_.x == 0 && sceneOrigin_.y == 0)) return shot;
        Screenshot scene(shot->Left() - sceneOrigin_.x, shot->Top() - sceneOrigin_.y, shot->Right() - shot->Left(),
                         shot->Bottom() - shot->Top());
        for (int y = shot->Top(); y < shot->Bottom(); ++y)
            for (int x = shot->Left(); x < shot->Right(); ++x) scene.Set(x - sceneOrigin_.x, y - sceneOrigin_.y) = shot->At(x, y);
        return scene;
    }

    // Looks at the rectangle until `wanted` takes what it shows; gives the
    // last look, nothing if the window's pixels could not be read then.
    std::optional<Screenshot> WaitForShot(const Rect& area, const std::function<bool(const Screenshot&)>& wanted,
                                          Clock::duration timeout = kReaction) {
        return Eventually([&] { return Shot(area); },
                          [&](const std::optional<Screenshot>& shot) { return shot && wanted(*shot); }, timeout);
    }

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
    std::unique_ptr<MapWatch> watch_;
    std::unique_ptr<ChildProcess> game_;
    Window window_ = 0;
    struct {
        int x = 0, y = 0;
    } sceneOrigin_;  // where the scene's top-left lies in the window
    Clock::duration sceneSeenAfter_{};
};

// The first bomb's box lies 60 px right of the hull's left edge and starts 32 px
// below its top; a black disc there sinks 2 px a step.
inline constexpr int kBombColumn = 433;
inline constexpr Rect kBombPath{kBombColumn, 362, 1, 120};

inline std::optional<int> TopmostBlack(const Screenshot& shot) {
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        if (shot.At(kBombColumn, y) == kBlack) return y;
    return std::nullopt;
}

// A bomb below the ship at its start, in a shot of the scene or of kBombPath.
inline Problems BombBelowTheShip(const Screenshot& shot) {
    for (int y = kBombPath.y; y < kBombPath.y + kBombPath.height; ++y)
        if (shot.Contains(kBombColumn, y) && shot.At(kBombColumn, y) == kBlack) return {};
    return {"no black bomb below the hull in column 433, rows 362..481"};
}

// An X server of the test's own. It picks a free display number itself
// and says which on its standard output: other servers may start on this
// machine at any moment, and a number found free may be taken meanwhile.
class PrivateXServer {
public:
    // Starts Xvfb with these screen settings; says why not when it cannot.
    std::optional<std::string> Start(std::vector<std::string> screen = {"-screen", "0", "1280x1024x24"}) {
        std::vector<std::string> command = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"};
        command.insert(command.end(), screen.begin(), screen.end());
        server_ = std::make_unique<ChildProcess>(command, EnvironmentWithout({}));
        if (!server_->Started()) return "Xvfb cannot be started: " + server_->StartError();
        auto deadline = Clock::now() + 20s;
        for (;;) {
            std::string said = server_->Output();
            if (!said.empty() && said.back() == '\n') {
                name_ = ":" + said.substr(0, said.size() - 1);
                if (XClient::Connect(name_.c_str())) return std::nullopt;
                return "Xvfb said it listens on " + name_ + ", but no connection is taken there";
            }
            if (!server_->Running()) return "Xvfb ended at start: " + server_->Errors();
            if (Clock::now() >= deadline) return "Xvfb did not start within 20 s";
            std::this_thread::sleep_for(20ms);
        }
    }
    const std::string& Name() const { return name_; }
    // The environment for a game on this server alone.
    std::vector<std::string> GameEnvironment() const {
        std::vector<std::string> environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
        environment.push_back("DISPLAY=" + name_);
        return environment;
    }
    // Connects the test to this server as `x` and waits for the game's
    // window there, as `w`.
    void ConnectAndWaitForGameWindow(ChildProcess& game, std::unique_ptr<XClient>& x,
                                     std::optional<Window>& w) const {
        x = XClient::Connect(name_.c_str());
        ASSERT_TRUE(x);
        w = WaitForGameWindow(*x, game);
        ASSERT_TRUE(w) << "the game's window did not appear; its stderr: " << game.Errors();
    }
    // Waits for the game's window on this server.
    std::optional<Window> WaitForGameWindow(XClient& x, ChildProcess& game) const {
        return x.WaitForNewWindow(game.Pid(), kGameCaption, {}, Clock::now() + kWindowAppears,
                                  [&] { return game.Running(); });
    }
    // Ends the server as a session's end would: SIGTERM.
    void Stop() {
        if (server_) server_->Terminate(10s);
    }
    ~PrivateXServer() { Stop(); }

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
};

}  // namespace window_test
