// Fullscreen on X11: F11 and Alt+Return ask the window manager for it
// (_NET_WM_STATE_FULLSCREEN), and without a window manager nothing honours
// that request. So these run on a private 1920x1080 X server with openbox,
// a small window manager that does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "scaled_scene.h"
#include "x_client.h"

namespace window_test {
namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr WindowGeometry kWholeScreen{0, 0, kScreenWidth, kScreenHeight};
// Where the scaling rule puts the scene on that screen: 1.5 times would
// fit, and whole blocks of 1 would leave half of it black, so it is scaled
// smoothly to the screen's height and centred.
constexpr Rect kFullScene{156, 0, 1607, 1080};

// A point of the scene where the fullscreen window shows it.
std::pair<int, int> OnScreen(int sceneX, int sceneY) { return OnScaledScene(kFullScene, sceneX, sceneY); }

// Writes a screenshot as a PPM file where KELVARO_SCREENSHOTS names a folder.
void Keep(const Screenshot& shot, const std::string& name) {
    const char* folder = std::getenv("KELVARO_SCREENSHOTS");
    if (!folder) return;
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << shot.Right() - shot.Left() << " " << shot.Bottom() - shot.Top() << "\n255\n";
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        for (int x = shot.Left(); x < shot.Right(); ++x) {
            Rgb c = shot.At(x, y);
            out.put(char(c.r)).put(char(c.g)).put(char(c.b));
        }
}

// The whole screen shows the scene by the rule, black either side.
Problems FullscreenScene(const Screenshot& s) { return SmoothSceneIn(s, {0, 0, kScreenWidth, kScreenHeight}, kFullScene); }

class Fullscreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::optional<std::string> why =
                server_.Start({"-screen", "0", "1920x1080x24", "-dpi", "96"}))
            GTEST_SKIP() << *why;
        x_ = XClient::Connect(server_.Name().c_str());
        ASSERT_TRUE(x_);
        windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                        server_.GameEnvironment());
        ASSERT_TRUE(windowManager_->Started())
            << "openbox cannot be started (scripts/install-deps.sh installs it): " << windowManager_->StartError();
        // It manages the screen once it names itself on the root window.
        std::vector<long> check = Eventually([&] { return x_->Property(x_->Root(), "_NET_SUPPORTING_WM_CHECK"); },
                                             [](const std::vector<long>& p) { return !p.empty(); }, kWindowAppears,
                                             [&] { return windowManager_->Running(); });
        ASSERT_FALSE(check.empty()) << "openbox did not take the screen: " << windowManager_->Errors();
        game_ = std::make_unique<ChildProcess>(std::vector<std::string>{KELVARO_BINARY}, server_.GameEnvironment());
        ASSERT_TRUE(game_->Started()) << game_->StartError();
        std::optional<Window> w = server_.WaitForGameWindow(*x_, *game_);
        ASSERT_TRUE(w) << "the game's window did not appear; its stderr: " << game_->Errors();
        window_ = *w;
    }

    void TearDown() override {
        if (game_ && game_->Running()) {
            x_->RequestClose(window_);
            std::optional<ExitStatus> status = game_->WaitFor(kExit);
            EXPECT_TRUE(status && status->exited && status->code == 0)
                << (status ? status->Describe() : "the game did not end") << "; its stderr: " << game_->Errors();
        }
        if (windowManager_) windowManager_->Terminate(5s);
    }

    void Xdotool(std::vector<std::string> words) {
        words.insert(words.begin(), {"env", "DISPLAY=" + server_.Name(), "xdotool"});
        std::optional<std::string> failure = RunTool(words);
        ASSERT_FALSE(failure) << *failure;
    }

    void Press(const std::string& key) {
        ASSERT_TRUE(x_->Focus(window_)) << "the game's window does not take the keyboard";
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", key}));
    }

    // Waits until the window has this size and place on the screen; gives
    // where it was last.
    std::optional<WindowGeometry> WaitForPlace(const WindowGeometry& want) {
        return WaitForGeometry(*x_, window_, SizedAndPlaced(want.width, want.height, want.rootX, want.rootY),
                               kReaction, [&] { return game_->Running(); });
    }

    // Waits until the window has had this size and place for `quiet` on end:
    // presses still on their way may pass through it first.
    bool SettlesAt(const WindowGeometry& want, Clock::duration quiet) {
        auto deadline = Clock::now() + kReaction + quiet;
        auto since = Clock::now();
        bool there = false;
        for (;;) {
            std::optional<WindowGeometry> g = x_->Geometry(window_);
            bool now = g && g->rootX == want.rootX && g->rootY == want.rootY && g->width == want.width &&
                       g->height == want.height;
            if (now && !there) since = Clock::now();
            there = now;
            if (there && Clock::now() - since >= quiet) return true;
            if (Clock::now() >= deadline || !game_->Running()) return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    static bool At(const std::optional<WindowGeometry>& g, const WindowGeometry& want) {
        return g && SizedAndPlaced(want.width, want.height, want.rootX, want.rootY)(*g);
    }

    static std::string Where(const std::optional<WindowGeometry>& g) {
        return g ? ::testing::PrintToString(*g) : "gone";
    }

    // Looks at the whole screen until `check` finds nothing wrong.
    Problems WaitForScreen(const Checker& check, std::optional<Screenshot>* last = nullptr) {
        auto deadline = Clock::now() + kReaction;
        for (;;) {
            std::optional<Screenshot> shot = x_->Grab(x_->Root(), 0, 0, kScreenWidth, kScreenHeight);
            Problems problems = shot ? check(*shot) : Problems{"the screen cannot be read"};
            if (last && shot) *last = shot;
            if (problems.empty() || Clock::now() >= deadline) return problems;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Toggles fullscreen with `key`, and back: the scene fills the screen by
    // the rule, then the window has its own size and place again.
    void InAndOut(const std::string& key, const WindowGeometry& own) {
        SCOPED_TRACE("by " + key);
        ASSERT_NO_FATAL_FAILURE(Press(key));
        std::optional<WindowGeometry> full = WaitForPlace(kWholeScreen);
        ASSERT_TRUE(At(full, kWholeScreen))
            << "fullscreen was not taken: the window is " << Where(full) << "; its stderr: " << game_->Errors();
        std::optional<Screenshot> shot;
        Problems left = WaitForScreen(FullscreenScene, &shot);
        if (shot) Keep(*shot, "fullscreen-x11");
        EXPECT_TRUE(left.empty()) << "fullscreen, the screen does not show the scene by the rule:" << Describe(left);
        ASSERT_NO_FATAL_FAILURE(Press(key));
        std::optional<WindowGeometry> back = WaitForPlace(own);
        EXPECT_TRUE(At(back, own)) << "out of fullscreen the window is " << Where(back) << ", not " << own;
    }

    PrivateXServer server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<ChildProcess> windowManager_, game_;
    Window window_ = 0;
};

TEST_F(Fullscreen, F11AndAltReturnFillTheScreenByTheScalingRuleAndGiveTheWindowBack) {
    // The title goes at the first key; the scene is then what the screen shows.
    ASSERT_NO_FATAL_FAILURE(Press("x"));
    std::optional<WindowGeometry> own = WaitForGeometry(*x_, window_, [](const WindowGeometry& g) {
        return g.width == kClientWidth && g.height == kClientHeight;
    });
    ASSERT_TRUE(own);
    ASSERT_EQ(own->width, kClientWidth);
    ASSERT_EQ(own->height, kClientHeight);
    ASSERT_NO_FATAL_FAILURE(InAndOut("F11", *own));
    ASSERT_NO_FATAL_FAILURE(InAndOut("alt+Return", *own));
}

// F11 pressed faster than the window manager answers: each press counts,
// once, and the window ends where the count says, its own size and place
// again after an even number. (Not faster than one press every few ms: a
// key pressed again within 2 ms of its release SDL takes for the key held
// down, which does not toggle.)
TEST_F(Fullscreen, PressesFasterThanTheWindowManagerAnswersEachCountOnce) {
    ASSERT_NO_FATAL_FAILURE(Press("x"));
    std::optional<WindowGeometry> own = WaitForGeometry(*x_, window_, [](const WindowGeometry& g) {
        return g.width == kClientWidth && g.height == kClientHeight;
    });
    ASSERT_TRUE(own && own->width == kClientWidth && own->height == kClientHeight) << "the window is " << Where(own);
    // The keys arrive: one press in, one out.
    ASSERT_NO_FATAL_FAILURE(InAndOut("F11", *own));

    const struct {
        int presses;
        WindowGeometry ends;
    } rounds[] = {{10, *own}, {9, kWholeScreen}, {10, kWholeScreen}, {9, *own}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(std::to_string(round.presses) + " presses");
        std::vector<std::string> keys = {"key", "--delay", "12"};
        for (int i = 0; i < round.presses; ++i) keys.push_back("F11");
        ASSERT_TRUE(x_->Focus(window_)) << "the game's window does not take the keyboard";
        ASSERT_NO_FATAL_FAILURE(Xdotool(keys));
        const WindowGeometry& g = round.ends;
        ASSERT_TRUE(SettlesAt(g, 1500ms)) << "the window is " << Where(x_->Geometry(window_))
                                          << "; its stderr: " << game_->Errors();
    }
}

// Fullscreen, a click lands on the scaled button: the help box opens.
TEST_F(Fullscreen, AClickOnTheScaledHelpButtonOpensTheHelp) {
    ASSERT_NO_FATAL_FAILURE(Press("x"));
    ASSERT_NO_FATAL_FAILURE(Press("F11"));
    std::optional<WindowGeometry> full = WaitForPlace(kWholeScreen);
    ASSERT_TRUE(At(full, kWholeScreen)) << "fullscreen was not taken: " << Where(full);
    Problems left = WaitForScreen(FullscreenScene);
    ASSERT_TRUE(left.empty()) << Describe(left);
    auto [x, y] = OnScreen(kButton.x + kButton.width / 2, kButton.y + kButton.height / 2);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove", "--sync", std::to_string(x - 3), std::to_string(y - 3), "mousemove",
                                     "--sync", std::to_string(x), std::to_string(y), "click", "1"}));
    std::optional<Window> box = x_->WaitForNewWindow(game_->Pid(), kBoxCaption, {}, Clock::now() + kReaction,
                                                     [&] { return game_->Running(); });
    ASSERT_TRUE(box) << "a click on the scaled help button opened no help box; its stderr: " << game_->Errors();
    // A click on the black beside the scene presses nothing.
    x_->RequestClose(*box);
}

}  // namespace
}  // namespace window_test
