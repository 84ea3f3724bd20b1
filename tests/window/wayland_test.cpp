// The game on the Wayland desktops players use: weston, GNOME's mutter,
// KDE's KWin and sway, each nested in the tests' own X server, with the
// game either a native Wayland client or an X client of XWayland.
// Everything is judged from outside, on the X server the compositor shows
// its desktop on, and played there with xdotool as a player would.
// scripts/wayland-tests.sh starts each compositor in turn and names it in
// KELVARO_TEST_COMPOSITOR, its displays in KELVARO_TEST_WAYLAND_DISPLAY and
// KELVARO_TEST_XWAYLAND_DISPLAY; without them these tests skip. What tells
// the compositors apart (their frames, their own close) is one table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "expose_probe.h"
#include "game_window.h"
#include "scaled_scene.h"
#include "scene_view.h"
#include "virtual_pads.h"
#include "x_client.h"

namespace window_test {
namespace {

enum class Way { Native, XWayland };

const char* NameOf(Way way) { return way == Way::Native ? "Native" : "XWayland"; }
void PrintTo(Way way, std::ostream* out) { *out << NameOf(way); }

struct Point {
    int x = 0, y = 0;
};

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The client area's top-left corner on the outer screen, each scene pixel
// `scale` x `scale` screen pixels: found by the sky, the only pure blue
// there is. The sky's outline starts at (0, 8), its fill one pixel further in.
std::optional<Point> FindScene(const Screenshot& shot, int scale = 1) {
    for (int y = shot.Top(); y + 100 < shot.Bottom(); ++y)
        for (int x = shot.Left(); x + 100 < shot.Right(); ++x)
            if (shot.At(x, y) == kSky && shot.At(x + 100, y) == kSky && shot.At(x, y + 100) == kSky)
                return Point{x - scale, y - 9 * scale};
    return std::nullopt;
}

// The client area cut out of a screenshot of the whole screen, one pixel of
// each scale x scale block; `blurred` counts the blocks that are not of one
// colour throughout (a scene scaled other than by whole pixels).
Screenshot ClientPart(const Screenshot& screen, Point origin, int scale = 1, int* blurred = nullptr) {
    Screenshot out(0, 0, kClientWidth, kClientHeight);
    if (blurred) *blurred = 0;
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x) {
            int left = origin.x + x * scale, top = origin.y + y * scale;
            if (!screen.Contains(left, top) || !screen.Contains(left + scale - 1, top + scale - 1)) continue;
            Rgb c = out.Set(x, y) = screen.At(left, top);
            bool even = true;
            for (int dy = 0; dy < scale && even; ++dy)
                for (int dx = 0; dx < scale && even; ++dx) even = screen.At(left + dx, top + dy) == c;
            if (blurred && !even) ++*blurred;
        }
    return out;
}

bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << " at (" << r.x << "," << r.y << ")";
}

// How the game's window shows, at any scale and place: where the scene
// lies, and the room around it (the window's content: the scene, black
// beside it).
struct Look {
    Rect scene, room;
    bool operator==(const Look& other) const { return scene == other.scene && room == other.room; }
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << "the scene " << look.scene << " in a room " << look.room;
}

// The look on `shot`, when the scene shows whole there. Its top and sides
// by the strip of window colour above the sky (scene rows 0 to 7, end to
// end), its bottom by the sea's lowest row (719) seen from below: the
// scene is whole when that lies where the strip's width puts it, not cut
// off by the screen's edge. The room: the black beside the scene, out
// along its middle row and column (where the desktop is not black).
std::optional<Look> WholeSceneOn(const Screenshot& shot) {
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        for (int x = shot.Left(); x < shot.Right(); ++x) {
            if (shot.At(x, y) != kWindowColour) continue;
            int end = x;
            while (end + 1 < shot.Right() && shot.At(end + 1, y) == kWindowColour) ++end;
            if (end - x + 1 < 300) {
                x = end;
                continue;
            }
            int column = x + (end - x) / 8, bottom = shot.Bottom() - 1;
            while (bottom > y && shot.At(column, bottom) != kSea) --bottom;
            Look look;
            look.scene = {x, y, end - x + 1, bottom - y + 1};
            int wholeHeight = look.scene.width * (kClientHeight - 1) / kClientWidth;
            if (std::abs(look.scene.height - wholeHeight) > 2) return std::nullopt;
            auto black = [&](int bx, int by) { return shot.Contains(bx, by) && shot.At(bx, by) == kBlack; };
            int left = x, right = end, top = y, low = bottom, midX = (x + end) / 2, midY = (y + bottom) / 2;
            while (black(left - 1, midY)) --left;
            while (black(right + 1, midY)) ++right;
            while (black(midX, top - 1)) --top;
            while (black(midX, low + 1)) ++low;
            look.room = {left, top, right - left + 1, low - top + 1};
            return look;
        }
    return std::nullopt;
}

// A help box on the screen, told from the screen without it by the window
// colour it brings: a fingerprint of what shows where it lies, so the first
// box and the second tell apart. Nothing when no box shows.
std::optional<std::size_t> HelpBoxSeen(const Screenshot& without, const Screenshot& now, Rect* where = nullptr) {
    int left = now.Right(), top = now.Bottom(), right = now.Left(), bottom = now.Top(), count = 0;
    for (int y = now.Top(); y < now.Bottom(); ++y)
        for (int x = now.Left(); x < now.Right(); ++x)
            if (now.At(x, y) == kWindowColour && !(without.Contains(x, y) && without.At(x, y) == kWindowColour)) {
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (count < 10000) return std::nullopt;
    if (where) *where = {left, top, right - left + 1, bottom - top + 1};
    std::size_t print = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            Rgb c = now.At(x, y);
            print = print * 1000003u + std::size_t(c.r * 65536 + c.g * 256 + c.b);
        }
    return print;
}

// The top-left corner of a help box's face: the first point of a block
// of window colour at least 200 x 60 (none of the game's own is as large).
std::optional<Point> BoxFace(const Screenshot& shot) {
    auto face = [&](int x, int y) { return shot.Contains(x, y) && shot.At(x, y) == kWindowColour; };
    for (int y = shot.Top(); y < shot.Bottom(); ++y)
        for (int x = shot.Left(); x < shot.Right(); ++x)
            if (face(x, y) && face(x + 200, y) && face(x, y + 60) && face(x + 200, y + 60)) return Point{x, y};
    return std::nullopt;
}

// What an output at 150 % tells the window, and so how the window shows.
enum class At150 {
    // Its preferred scale, 1.5 (wp_fractional_scale_v1, with a viewport):
    // the window's buffer is its size in the output's own pixels, painted
    // by the scaling rule. KWin.
    Fractional,
    // The output's scale rounded up to 2: the window draws 2 x 2 blocks
    // and the compositor shrinks them. sway 1.7, which offers no
    // fractional scales.
    Integer,
    // Nested, it takes no scale of 1.5: weston takes whole numbers alone,
    // and mutter 43 shows windows at 1.5 as at 1 (and tells them 2).
    NotSet,
};

// How a compositor lets the player move, resize, maximise or close a
// window.
enum class By {
    Nothing,  // it has no way of its own
    Frame,    // the window's frame: a drag on its corner, a click on its button
    Keys,     // keys of its own: held through a drag (moveKey), or typed (closeKeys)
    Command,  // a command of sway's (swaymsg), to the window that has the focus
};

// What tells the compositors apart, as the tests meet them (scripts/
// compositor.sh starts each, nested in the tests' X server).
struct Compositor {
    const char* name;
    // The native window's frame: libdecor's own on weston and mutter, the
    // compositor's on KWin (Breeze) and sway. Its title bar's colour while
    // the window is active, its height above the client area, and the
    // centres of its buttons from the client area's top-right corner
    // (sway's has none; the minimise button's is where a help box's frame
    // shows one: libdecor 0.1 draws it though the box may not be minimised).
    Rgb titleBar;
    int titleBarHeight;
    std::optional<Point> closeButton, maximiseButton, minimiseButton;
    // Its own move of a window: the left button dragged with `moveKey`
    // held (xdotool's name), from anywhere on the window; or sway's move.
    By move;
    const char* moveKey;
    // Its resize: the frame's bottom-right corner dragged, or sway's resize.
    By resize;
    // Maximised and back: the frame's maximise button, or sway's floating
    // toggle (tiled, alone on the desktop, the window takes all of it).
    By maximise;
    // Its own close of the active window: keys, or sway's kill.
    By close;
    std::vector<std::string> closeKeys;
    // Back from maximised, whether the window has its own size again (sway
    // names the size the window first showed at instead).
    bool unmaximisesToTheWindowsSize;
    // Whether it keeps a window's boxes (their parent set to it) above it
    // when the window is clicked (sway raises the window over them).
    bool keepsBoxesAbove;
    // How its output at 150 % shows the window.
    At150 at150;
};

const Compositor kCompositors[] = {
    {"weston", {8, 7, 6}, 24, Point{-14, -12}, Point{-49, -12}, Point{-81, -12},
     By::Keys, "super", By::Frame, By::Frame, By::Nothing, {}, true, true, At150::NotSet},
    {"mutter", {8, 7, 6}, 24, Point{-14, -12}, Point{-49, -12}, Point{-81, -12},
     By::Keys, "super", By::Frame, By::Frame, By::Keys, {"alt+F4"}, true, true, At150::NotSet},
    // Breeze with borders all round, and Meta with the left button: the
    // configuration scripts/compositor.sh gives KWin.
    {"kwin", {239, 240, 241}, 37, Point{-18, -20}, Point{-49, -20}, Point{-78, -20},
     By::Keys, "super", By::Frame, By::Frame, By::Keys, {"alt+F4"}, true, true, At150::Fractional},
    {"sway", {40, 85, 119}, 25, std::nullopt, std::nullopt, std::nullopt,
     By::Command, nullptr, By::Command, By::Command, By::Command, {}, false, false, At150::Integer},
};

// The compositor the script runs the tests on (KELVARO_TEST_COMPOSITOR),
// weston when it names none; nothing for a name not in the table.
const Compositor* CompositorNamed(const std::string& name) {
    for (const Compositor& c : kCompositors)
        if (name == c.name || (name.empty() && std::string(c.name) == "weston")) return &c;
    return nullptr;
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 30 && std::abs(a.g - b.g) <= 30 && std::abs(a.b - b.b) <= 30; }

// The active window's title bar above a client area whose top-left lies
// at `at`: the compositor's colour in its top rows, above any lettering.
bool TitleBarAbove(const Screenshot& shot, Point at, const Compositor& compositor) {
    for (int x = at.x + 2; x < at.x + 20; ++x)
        for (int y = at.y - compositor.titleBarHeight + 2; y < at.y - compositor.titleBarHeight + 5; ++y)
            if (!shot.Contains(x, y) || !Near(shot.At(x, y), compositor.titleBar)) return false;
    return true;
}

// The caption's lettering in that title bar, left of its buttons: enough
// pixels there not of the bar's colour.
bool CaptionIn(const Screenshot& shot, Point at, int width, const Compositor& compositor) {
    int lettering = 0;
    for (int y = at.y - compositor.titleBarHeight + 3; y < at.y - 3; ++y)
        for (int x = at.x + 2; x < at.x + width - 110; ++x)
            if (shot.Contains(x, y) && !Near(shot.At(x, y), compositor.titleBar)) ++lettering;
    return lettering >= 150;
}

// A weston of a test's own beside the one the script started, on the same
// outer X server (its windows on top), to be taken away under the game.
class OwnWeston {
public:
    // One of its outputs: `width` x `height` points of scale `scale`.
    struct Output {
        int width, height, scale;
    };

    // Nothing when it runs; else why not.
    std::optional<std::string> Start(int width, int height, int scale = 1) {
        NameSocket();
        return Run({"--width=" + std::to_string(width), "--height=" + std::to_string(height),
                    "--scale=" + std::to_string(scale)});
    }

    // Several outputs, left to right on weston's desktop, each an X window
    // of its own on `outer`'s screen: laid side by side there too, from the
    // top-left corner, so every output shows whole.
    std::optional<std::string> Start(const std::vector<Output>& outputs, XClient& outer) {
        NameSocket();
        // weston's X11 backend takes the outputs named X... from its
        // configuration, in order, as many as it is told to make.
        std::string config = Variable("XDG_RUNTIME_DIR") + "/" + socket_ + ".ini";
        std::ofstream file(config);
        for (std::size_t i = 0; i < outputs.size(); ++i)
            file << "[output]\nname=" << OutputName(i) << "\nmode=" << outputs[i].width << "x" << outputs[i].height
                 << "\nscale=" << outputs[i].scale << "\n";
        file.close();
        if (!file) return "cannot write weston's configuration " + config;
        if (auto why = Run({"--output-count=" + std::to_string(outputs.size()), "--config=" + config})) return why;
        int left = 0;
        for (std::size_t i = 0; i < outputs.size(); left += outputs[i].width * outputs[i].scale, ++i) {
            std::string name = "Weston Compositor - " + OutputName(i);
            std::vector<Window> found;
            for (auto deadline = Clock::now() + 10s; found.empty() && Clock::now() < deadline;
                 std::this_thread::sleep_for(50ms))
                found = outer.TopLevelsNamed(name);
            if (found.size() != 1) return "weston's output has no window \"" + name + "\" of its own";
            outer.Move(found[0], left, 0);
            outputWindows_.push_back(found[0]);
        }
        return std::nullopt;
    }

    const std::string& Socket() const { return socket_; }
    // The X window that shows output `i` of those given to Start.
    Window OutputWindow(std::size_t i) const { return outputWindows_.at(i); }
    void Kill() { weston_->Kill(); }

private:
    void NameSocket() {
        static int count = 0;
        socket_ = "kelvaro-own-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    }
    std::string OutputName(std::size_t i) const { return "X" + socket_ + "-" + std::to_string(i + 1); }

    std::optional<std::string> Run(const std::vector<std::string>& options) {
        std::vector<std::string> command = {"weston", "--backend=x11-backend.so", "--use-pixman",
                                            "--socket=" + socket_, "--idle-time=0"};
        command.insert(command.end(), options.begin(), options.end());
        weston_ = std::make_unique<ChildProcess>(command, EnvironmentWithout({"WAYLAND_DISPLAY"}));
        if (!weston_->Started()) return weston_->StartError();
        std::string path = Variable("XDG_RUNTIME_DIR") + "/" + socket_;
        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
            if (access(path.c_str(), F_OK) == 0) return std::nullopt;
            if (!weston_->Running()) break;
        }
        return "weston did not start: " + weston_->Errors();
    }

    std::string socket_;
    std::unique_ptr<ChildProcess> weston_;
    std::vector<Window> outputWindows_;
};

// Another compositor of the kind the script runs the tests on, started
// the same way (scripts/compositor.sh, named in KELVARO_COMPOSITOR_SCRIPT)
// on the same outer X server, its window on top: to be taken away under
// the game, or at a scale of its own.
class OwnCompositor {
public:
    ~OwnCompositor() {
        if (compositor_) compositor_->Kill();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    // Nothing when it takes clients; else why not.
    std::optional<std::string> Start(const Compositor& kind, int width, int height, const std::string& scale = "1") {
        std::string script = Variable("KELVARO_COMPOSITOR_SCRIPT");
        if (script.empty()) return "KELVARO_COMPOSITOR_SCRIPT names no script to start a compositor with";
        char folder[] = "/tmp/kelvaro-own-XXXXXX";
        if (!mkdtemp(folder)) return "cannot make a folder for the compositor";
        folder_ = folder;
        chmod(folder, 0755);  // sway's user goes through it
        std::string dir = folder_ + "/run";
        compositor_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{script, kind.name, dir, std::to_string(width) + "x" + std::to_string(height), scale},
            EnvironmentWithout({"WAYLAND_DISPLAY", "XAUTHORITY"}), true);
        if (!compositor_->Started()) return compositor_->StartError();
        for (auto deadline = Clock::now() + 30s; Clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
            std::ifstream ready(dir + "/ready");
            if (ready && std::getline(ready, wayland_) && std::getline(ready, xwayland_)) {
                std::getline(ready, authority_);
                return std::nullopt;
            }
            if (!compositor_->Running()) break;
        }
        return std::string(kind.name) + " did not start: " + compositor_->Errors();
    }

    const std::string& Wayland() const { return wayland_; }
    const std::string& XWayland() const { return xwayland_; }
    const std::string& Authority() const { return authority_; }
    // Takes it away as a crash would: it and all it started (XWayland).
    void Kill() { compositor_->Kill(); }

private:
    std::string folder_, wayland_, xwayland_, authority_;
    std::unique_ptr<ChildProcess> compositor_;
};

class OnWayland : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        wayland_ = Variable("KELVARO_TEST_WAYLAND_DISPLAY");
        xwayland_ = Variable("KELVARO_TEST_XWAYLAND_DISPLAY");
        authority_ = Variable("XAUTHORITY");
        if (wayland_.empty() || xwayland_.empty())
            GTEST_SKIP() << "no Wayland compositor to run on (scripts/wayland-tests.sh starts one)";
        compositor_ = CompositorNamed(Variable("KELVARO_TEST_COMPOSITOR"));
        ASSERT_TRUE(compositor_) << "KELVARO_TEST_COMPOSITOR names no compositor the tests know";
        x_ = XClient::Connect();
        ASSERT_TRUE(x_) << "cannot connect to the X display " << compositor_->name << " shows its desktop on";
        // The keys go to the compositor under the pointer: one of a test's
        // own that took the X focus and went leaves it on no window.
        ASSERT_TRUE(x_->Focus(PointerRoot)) << "the X focus does not follow the pointer";
    }

    bool On(const char* name) const { return std::string(compositor_->name) == name; }

    void TearDown() override {
        if (game_ && game_->Running()) game_->Kill();
    }

    // On the script's compositor, or on another one named by its socket
    // (its XWayland: the script's, or one of the test's own); the game, or
    // another program of the platform's.
    void Launch(const std::string& wayland = "", const char* program = KELVARO_BINARY) {
        LaunchOn({wayland.empty() ? wayland_ : wayland, xwayland_, authority_}, program);
    }
    void Launch(const OwnCompositor& own) { LaunchOn({own.Wayland(), own.XWayland(), own.Authority()}, KELVARO_BINARY); }

    struct Displays {
        std::string wayland, xwayland, authority;
    };
    void LaunchOn(const Displays& on, const char* program) {
        launchedOn_ = on;
        std::vector<std::string> environment =
            EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"});
        environment.push_back("WAYLAND_DISPLAY=" + on.wayland);
        if (GetParam() == Way::XWayland) {
            environment.push_back("DISPLAY=" + on.xwayland);
            environment.push_back("XAUTHORITY=" + on.authority);
        }
        if (pads_) environment = pads_->Environment(environment);
        // An earlier game's window may show a moment after its end, where
        // the compositor puts this one: the screen is taken once it has gone.
        launchedOver_.reset();
        launchedOver_ = Eventually([&] { return Screen(); },
                                   [&](const std::optional<Screenshot>& s) {
                                       return s && !FindScene(*s) && !FindActiveTitle(*s);
                                   });
        if (!preload_.empty()) environment = WithPreloaded(environment, preload_);
        game_ = std::make_unique<ChildProcess>(std::vector<std::string>{program}, environment);
        ASSERT_TRUE(game_->Started()) << game_->StartError();
    }

    // Waits for the title picture, `blocks` screen pixels a picture pixel:
    // that many pixels of its dark blue ground that were not there before
    // the game started (a desktop's own ground may be dark blue too).
    bool WaitForTitle(int blocks = 1) {
        return WaitForScreen(
            [&](const Screenshot& s) {
                int fresh = 0;
                for (int y = s.Top(); y < s.Bottom(); ++y)
                    for (int x = s.Left(); x < s.Right(); ++x) fresh += FreshTitleGround(s, x, y);
                return fresh > blocks * 300000;
            },
            kWindowAppears);
    }
    bool FreshTitleGround(const Screenshot& s, int x, int y) const {
        if (!s.Contains(x, y) || !IsTitleGround(s.At(x, y))) return false;
        return !(launchedOver_ && launchedOver_->Contains(x, y) && launchedOver_->At(x, y) == s.At(x, y));
    }

    // The title picture's top-left corner on the screen, at scale 1, right
    // below the compositor's active title bar; nothing while there is none.
    std::optional<Point> FindActiveTitle(const Screenshot& s) const {
        for (int y = s.Top(); y < s.Bottom(); ++y)
            for (int x = s.Left(); x < s.Right(); ++x)
                if (FreshTitleGround(s, x, y) && FreshTitleGround(s, x + 300, y + 300) &&
                    TitleBarAbove(s, {x, y}, *compositor_))
                    return Point{x, y};
        return std::nullopt;
    }

    // Waits until the compositor has made the game's native window the
    // active one, which takes the keys: its frame's title bar shows the
    // active colour above the title picture (a window shows before it is
    // activated, and a key typed meanwhile is lost).
    // Through XWayland, the game's X window has XWayland's keyboard focus.
    bool WaitUntilActive() {
        if (GetParam() == Way::Native)
            return WaitForScreen([&](const Screenshot& s) { return FindActiveTitle(s).has_value(); }, kReaction);
        std::unique_ptr<XClient> inner = ConnectToXWayland();
        if (!inner) return false;
        return Eventually(
            [&] {
                std::vector<Window> windows = inner->FindWindows(game_->Pid(), kGameCaption);
                return windows.size() == 1 && inner->FocusedWindow() == windows[0];
            },
            [](bool focused) { return focused; }, kReaction, [&] { return game_->Running(); }, 50ms);
    }

    // The tests' own connection to the XWayland the game was started on,
    // with that display's authority.
    std::unique_ptr<XClient> ConnectToXWayland() {
        std::string before = Variable("XAUTHORITY");
        setenv("XAUTHORITY", launchedOn_.authority.c_str(), 1);
        std::unique_ptr<XClient> inner = XClient::Connect(launchedOn_.xwayland.c_str());
        setenv("XAUTHORITY", before.c_str(), 1);
        return inner;
    }

    std::string GameReport() { return ReportOn(game_.get()); }

    // The part of the screen the compositors show their desktops on.
    std::optional<Screenshot> Screen() {
        return x_->Grab(x_->Root(), lookedFrom_.x, lookedFrom_.y, std::min(x_->ScreenWidth(), looked_.x) - lookedFrom_.x,
                        std::min(x_->ScreenHeight(), looked_.y) - lookedFrom_.y);
    }

    // Looks at that part of the screen until `seen` says yes or the time is up.
    bool WaitForScreen(const std::function<bool(const Screenshot&)>& seen, Clock::duration timeout) {
        auto deadline = Clock::now() + timeout;
        for (;;) {
            std::optional<Screenshot> shot = Screen();
            if (shot && seen(*shot)) return true;
            if (Clock::now() >= deadline || !game_->Running()) return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Waits until `seen` has held for `quiet` on end: presses still on their
    // way may pass through it first.
    bool SettlesOnScreen(const std::function<bool(const Screenshot&)>& seen, Clock::duration quiet) {
        auto deadline = Clock::now() + kReaction + quiet;
        auto since = Clock::now();
        bool there = false;
        for (;;) {
            std::optional<Screenshot> shot = Screen();
            bool now = shot && seen(*shot);
            if (now && !there) since = Clock::now();
            there = now;
            if (there && Clock::now() - since >= quiet) return true;
            if (Clock::now() >= deadline || !game_->Running()) return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    // weston's X11 backend follows the pointer by its moves, from where it
    // last entered weston's window: the pointer leaves that window first (the
    // screen's far corner lies outside it) and comes back in, so weston puts
    // it exactly where it is.
    void PointAt(int x, int y) {
        std::optional<std::string> failure = RunTool(
            {"xdotool", "mousemove", "--sync", std::to_string(x_->ScreenWidth() - 1), std::to_string(x_->ScreenHeight() - 1),
             "mousemove", "--sync", std::to_string(x - 3), std::to_string(y - 3), "mousemove", "--sync",
             std::to_string(x), std::to_string(y)});
        ASSERT_FALSE(failure) << *failure;
    }
    // At the desktop's left edge, where it hides nothing of the game and
    // weston still takes the keys.
    void ParkPointer() { ASSERT_NO_FATAL_FAILURE(PointAt(3, looked_.y * 3 / 4)); }
    void Click(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(PointAt(x, y));
        std::optional<std::string> failure = RunTool({"xdotool", "click", "1"});
        ASSERT_FALSE(failure) << *failure;
    }
    // Keys go to weston, which hands them to the window it has activated.
    void PressKeys(const std::vector<std::string>& keys) {
        std::vector<std::string> command = {"xdotool", "key", "--delay", "20"};
        command.insert(command.end(), keys.begin(), keys.end());
        std::optional<std::string> failure = RunTool(command);
        ASSERT_FALSE(failure) << *failure;
    }

    // The scene's client area as it shows now, once the scene is on screen.
    Problems SceneProblems(const Checker& check) {
        std::optional<Screenshot> shot = Screen();
        if (!shot) return {"the screen cannot be read"};
        std::optional<Point> origin = FindScene(*shot);
        if (!origin) return {"no sky on the screen"};
        origin_ = *origin;
        return check(ClientPart(*shot, *origin));
    }

    Problems WaitForScene(const Checker& check, Clock::duration timeout = kReaction) {
        return Eventually([&] { return SceneProblems(check); }, NothingWrong, timeout, [&] { return game_->Running(); },
                          50ms);
    }

    // The scene somewhere on `shot`, each of its pixels a whole `scale` x
    // `scale` block, and showing what `check` wants; found, it is origin_.
    Problems CrispScene(const Screenshot& shot, int scale, const Checker& check) {
        std::optional<Point> origin = FindScene(shot, scale);
        if (!origin) return {"no sky on the screen"};
        origin_ = *origin;
        int blurred = 0;
        Problems left = check(ClientPart(shot, *origin, scale, &blurred));
        if (blurred)
            left.push_back(std::to_string(blurred) + " scene pixels are not whole " + std::to_string(scale) + " x " +
                           std::to_string(scale) + " blocks");
        return left;
    }

    // The pointer leaves weston's windows, so no cursor lies on the scene.
    void PointerAway() { ASSERT_NO_FATAL_FAILURE(PointAt(x_->ScreenWidth() - 2, x_->ScreenHeight() - 2)); }

    // An end signal closes the game as its close button does: status 0, and
    // nothing on stderr (where a sanitizer build reports what was left
    // behind or went wrong on the way out).
    void EndsWithStatus0OnATerm() {
        std::optional<ExitStatus> status = game_->Terminate(kExit);
        ASSERT_TRUE(status) << "the game did not end within 10 s of SIGTERM" << GameReport();
        EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
        EXPECT_EQ(game_->Errors(), "");
    }

    // From the title to the scene, by a typed key.
    void StartPlaying() {
        ASSERT_TRUE(WaitForTitle())
            << "the title picture never showed on the desktop" << GameReport();
        titleSeen_ = Clock::now() - game_->StartedAt();
        ASSERT_TRUE(WaitUntilActive()) << "the game's window was never made the active one" << GameReport();
        // The pointer rests at the desktop's left edge, where it hides nothing of the game.
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
        ASSERT_NO_FATAL_FAILURE(PressKeys({"x"}));
        Problems left = WaitForScene(SceneShowing(0));
        ASSERT_TRUE(left.empty()) << "after typing \"x\" the scene is not right:" << Describe(left) << GameReport();
    }

    // A command of sway's to its active window, through its IPC socket in
    // the compositor's folder (the script's XDG_RUNTIME_DIR).
    void Sway(const std::vector<std::string>& command) {
        std::string socket;
        for (const auto& entry : std::filesystem::directory_iterator(Variable("XDG_RUNTIME_DIR")))
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) socket = entry.path();
        ASSERT_FALSE(socket.empty()) << "sway's IPC socket is not in XDG_RUNTIME_DIR";
        std::vector<std::string> argv = {"swaymsg", "-s", socket};
        argv.insert(argv.end(), command.begin(), command.end());
        std::optional<std::string> failure = RunTool(argv);
        ASSERT_FALSE(failure) << *failure;
    }

    // The native window's frame button (closeButton, maximiseButton) of a
    // window `width` points wide whose client area's top-left lies at `at`.
    void ClickFrameButton(const std::optional<Point>& button, Point at, int width) {
        ASSERT_TRUE(button) << compositor_->name << "'s frame has no such button";
        ASSERT_NO_FATAL_FAILURE(Click(at.x + width + button->x, at.y + button->y));
    }

    // The active window as large as the desktop lets it be, or back from
    // there, the compositor's way; its client area's top-left lies at `at`.
    void Maximise(Point at, int width) {
        if (compositor_->maximise == By::Command) ASSERT_NO_FATAL_FAILURE(Sway({"floating", "toggle"}));
        else ASSERT_NO_FATAL_FAILURE(ClickFrameButton(compositor_->maximiseButton, at, width));
    }

    // The compositor's own close of the active window: Alt+F4, or sway's
    // kill. False when it has none (weston).
    bool CloseByTheCompositor() {
        if (compositor_->close == By::Command) {
            Sway({"kill"});
            return true;
        }
        if (compositor_->close != By::Keys) return false;
        PressKeys(compositor_->closeKeys);
        return true;
    }

    // A step of a test that means nothing on this compositor, said in the
    // test's output; the test goes on without it.
    void SkipStep(const std::string& why) {
        std::cout << "[   STEP   ] skipped on " << compositor_->name << ": " << why << std::endl;
        RecordProperty("skipped_step", why);
    }

    // "Help Me!" clicked, both help boxes open in turn and close with Return.
    void ReadBothHelpBoxes() {
        std::optional<Screenshot> before = Screen();
        ASSERT_TRUE(before);
        ASSERT_NO_FATAL_FAILURE(
            Click(origin_.x + kButton.x + kButton.width / 2, origin_.y + kButton.y + kButton.height / 2));
        std::optional<std::size_t> first, second;
        Rect face{};
        bool framed = false;
        ASSERT_TRUE(WaitForScreen(
            [&](const Screenshot& s) {
                first = HelpBoxSeen(*before, s, &face);
                framed = first && TitleBarAbove(s, {face.x, face.y}, *compositor_);
                return first && (framed || GetParam() != Way::Native);
            },
            kReaction))
            << (first ? "the help box shows without its title bar" : "clicking \"Help Me!\" showed no help box")
            << GameReport();
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
        ASSERT_NO_FATAL_FAILURE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitForScreen(
            [&](const Screenshot& s) {
                second = HelpBoxSeen(*before, s);
                return second && *second != *first;
            },
            kReaction))
            << "Return did not bring the second help box" << GameReport();
        ASSERT_NO_FATAL_FAILURE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return !HelpBoxSeen(*before, s); }, kReaction))
            << "the second help box did not close on Return" << GameReport();
        ASSERT_TRUE(game_->Running()) << "the game ended when its help boxes closed" << GameReport();
    }

    std::string wayland_, xwayland_, authority_;
    const Compositor* compositor_ = nullptr;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<VirtualPads> pads_;  // preloaded into the game when set before Launch
    std::string preload_;                // a library of the tests' own, likewise
    std::unique_ptr<ChildProcess> game_;
    Point origin_;
    std::optional<Screenshot> launchedOver_;  // the screen as it was before the game started
    Displays launchedOn_;
    Clock::duration titleSeen_{};  // from the game's start
    // The part of the screen looked at, from its top-left to its bottom-right
    // corner: the script's compositor's desktop, 1400 x 1000 at the top-left,
    // and not the bare screen beyond, black as the room beside the scene
    // (one of a test's own may lie elsewhere).
    Point lookedFrom_{0, 0}, looked_{1400, 1000};
};

TEST_P(OnWayland, ShowsAndPlaysTheGameAndEndsWithStatus0OnAClose) {
    ASSERT_NO_FATAL_FAILURE(Launch());

    // The title picture shows first; a typed key takes it away.
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    auto sceneSeen = Clock::now() - game_->StartedAt();
    if (titleSeen_ < kFirstSubmarine - 2s) {
        EXPECT_LT(sceneSeen, kFirstSubmarine) << "the typed key did not take the title away";
    }

    // Both help boxes open in turn and close with Return; the game goes on.
    ASSERT_NO_FATAL_FAILURE(ReadBothHelpBoxes());

    // Back in the game, keys steer the ship. Through XWayland weston hands
    // the keyboard back to no window when a box goes, so the player clicks
    // the game first (natively no click is needed: the test below).
    ASSERT_NO_FATAL_FAILURE(Click(origin_.x + 150, origin_.y + 600));
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
    Problems left = WaitForScene(ShipAt(10));
    EXPECT_TRUE(left.empty()) << "after the help boxes a \"6\" did not move the ship:" << Describe(left)
                              << GameReport();

    // A submarine crosses and the scene stays on screen. On a busy machine
    // the first one (rows 380..389) may have crossed already: the next ones
    // come every 6 s at other depths.
    Problems sub = WaitForScene(
        [](const Screenshot& s) {
            int silver = 0;
            for (int y = 361; y < kClientHeight - 1; ++y)
                for (int x = 0; x < kClientWidth; ++x) silver += s.At(x, y) == kSilver;
            return silver >= 20 ? Problems{} : Problems{"no submarine in the sea"};
        },
        12s);
    EXPECT_TRUE(sub.empty()) << Describe(sub) << GameReport();
    // A submarine may lie just then over one of the points of the sea looked at.
    Problems scene = WaitForScene([](const Screenshot& s) { return Check(s, kSceneLooks); });
    EXPECT_TRUE(scene.empty()) << "with submarines under way the scene is not right:" << Describe(scene)
                               << GameReport();

    // A close request ends the game with status 0.
    if (GetParam() == Way::XWayland) {
        std::unique_ptr<XClient> inner = ConnectToXWayland();
        ASSERT_TRUE(inner);
        std::vector<Window> windows = inner->FindWindows(game_->Pid(), kGameCaption);
        ASSERT_EQ(windows.size(), 1u) << "the game's window is not on XWayland's display";
        inner->RequestClose(windows[0]);
    } else if (compositor_->closeButton) {
        // The close button at the right end of the title bar.
        ASSERT_NO_FATAL_FAILURE(ClickFrameButton(compositor_->closeButton, origin_, kClientWidth));
    } else {
        ASSERT_TRUE(CloseByTheCompositor());
    }
    std::optional<ExitStatus> status = game_->WaitFor(kExit);
    ASSERT_TRUE(status) << "the game did not end within 10 s of a close request" << GameReport();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

// SDL's virtual pads, plugged in inside the game (virtual_pad.cpp), play
// with no SDL video at all natively, and through XWayland on SDL's X11.
TEST_P(OnWayland, AVirtualPadSteersDropsAndOpensAndClosesTheHelp) {
    pads_ = std::make_unique<VirtualPads>();
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitForTitle())
        << "the title picture never showed on the desktop" << GameReport();
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    ASSERT_TRUE(pads_->Send("plug")) << "the game never opened the virtual pads' pipe" << GameReport();
    ASSERT_TRUE(pads_->Send("press 1 b"));
    Problems left = WaitForScene(SceneShowing(0));
    ASSERT_TRUE(left.empty()) << "B on the pad did not show the scene:" << Describe(left) << GameReport();

    // Each step is a tap, let go once the game has looked at the pad: seen
    // once, whatever the time the screen takes to read.
    const struct {
        const char* tap;  // let go once the game has seen it: a side held longer would repeat
        Checker done;
    } steps[] = {
        {"tap 1 dpright", ShipAt(10)},
        {"nudge 1 leftx -32768", ShipAt(0)},
        {"tap 1 a", BombBelowTheShip},
    };
    ASSERT_TRUE(pads_->Send("release 1 b"));
    for (const auto& step : steps) {
        ASSERT_TRUE(pads_->Send(step.tap));
        left = WaitForScene(step.done);
        ASSERT_TRUE(left.empty()) << "after " << step.tap << ":" << Describe(left) << GameReport();
    }

    // Start asks for help; the south button closes the first box, Start the second.
    std::optional<Screenshot> before = Screen();
    ASSERT_TRUE(before);
    std::optional<std::size_t> first, second;
    ASSERT_TRUE(pads_->Send("press 1 start"));
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return (first = HelpBoxSeen(*before, s)).has_value(); },
                              kReaction))
        << "Start showed no help box" << GameReport();
    ASSERT_TRUE(pads_->Send("release 1 start"));
    ASSERT_TRUE(pads_->Send("press 1 a"));
    ASSERT_TRUE(WaitForScreen(
        [&](const Screenshot& s) {
            second = HelpBoxSeen(*before, s);
            return second && *second != *first;
        },
        kReaction))
        << "the south button did not bring the second help box" << GameReport();
    ASSERT_TRUE(pads_->Send("release 1 a"));
    ASSERT_TRUE(pads_->Send("press 1 start"));
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return !HelpBoxSeen(*before, s); }, kReaction))
        << "Start did not close the second help box" << GameReport();
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// The compositor goes away under the game (killed, with its XWayland):
// one line says so, status 1; also while a help box is open, with the
// game's loop nested in the box's.
TEST_P(OnWayland, ACompositorThatGoesAwayEndsTheGameWithOneLineAndStatus1) {
    for (bool boxOpen : {false, true}) {
        SCOPED_TRACE(boxOpen ? "with a help box open" : "at the title");
        OwnCompositor own;
        if (std::optional<std::string> why = own.Start(*compositor_, 1300, 950)) FAIL() << *why;
        ASSERT_NO_FATAL_FAILURE(Launch(own));
        if (boxOpen) {
            ASSERT_NO_FATAL_FAILURE(StartPlaying());
            std::optional<Screenshot> before = Screen();
            ASSERT_TRUE(before);
            ASSERT_NO_FATAL_FAILURE(
                Click(origin_.x + kButton.x + kButton.width / 2, origin_.y + kButton.y + kButton.height / 2));
            ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return HelpBoxSeen(*before, s).has_value(); },
                                      kReaction))
                << "clicking \"Help Me!\" showed no help box" << GameReport();
        } else {
            ASSERT_TRUE(WaitForTitle()) << "the title picture never showed" << GameReport();
        }
        own.Kill();
        // At the title the window may not have opened yet when the kill
        // lands (the screen's dark blue is not proof of it on a loaded
        // machine): then the line says the window cannot open. Either way
        // one line, status 1, no crash.
        ExpectOneLineErrorAndStatus1(*game_, boxOpen ? "kelvaro: the display has gone away" : "kelvaro: ",
                                     "the game still runs 10 s after its compositor went away");
    }
}

// The window as the compositor shows it: natively, the frame above the
// client area (libdecor's on weston and mutter, the compositor's own on
// KWin and sway) with the caption's lettering in its title bar; through
// XWayland, the X window of that caption.
TEST_P(OnWayland, ShowsTheWindowInItsFrameWithItsCaption) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    if (GetParam() == Way::XWayland) {
        std::unique_ptr<XClient> inner = ConnectToXWayland();
        ASSERT_TRUE(inner) << "cannot connect to XWayland's display " << xwayland_;
        EXPECT_EQ(inner->FindWindows(game_->Pid(), kGameCaption).size(), 1u)
            << "no window of the game's caption on XWayland's display";
    } else {
        bool framed = false, captioned = false;
        WaitForScreen(
            [&](const Screenshot& s) {
                std::optional<Point> at = FindScene(s);
                framed = at && TitleBarAbove(s, *at, *compositor_);
                captioned = framed && CaptionIn(s, *at, kClientWidth, *compositor_);
                return captioned;
            },
            kReaction);
        EXPECT_TRUE(framed) << "no title bar of " << compositor_->name << "'s frame above the window" << GameReport();
        EXPECT_TRUE(captioned) << "the title bar shows no caption" << GameReport();
    }
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// The compositor's own close of the active window (Alt+F4 on mutter and
// KWin, swaymsg kill on sway) ends the game as its close button does.
TEST_P(OnWayland, ClosedByTheCompositorTheGameEndsWithStatus0) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    bool asked = false;
    ASSERT_NO_FATAL_FAILURE(asked = CloseByTheCompositor());
    if (!asked) GTEST_SKIP() << compositor_->name << " has no key or command of its own to close a window";
    std::optional<ExitStatus> status = game_->WaitFor(kExit);
    ASSERT_TRUE(status) << "the game did not end within 10 s of " << compositor_->name << "'s close" << GameReport();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

INSTANTIATE_TEST_SUITE_P(Ways, OnWayland, ::testing::Values(Way::Native, Way::XWayland),
                         [](const ::testing::TestParamInfo<Way>& info) { return NameOf(info.param); });

// What the game does as a native Wayland client alone: through XWayland it
// is an X11 window like any other.
class OnNativeWayland : public OnWayland {
protected:
    // Two outputs side by side: scale 1 left, scale 2 right, each large
    // enough for the whole window; the second also where weston puts a
    // window whose output has gone (a quarter of the way in).
    static constexpr OwnWeston::Output kLow{1150, 860, 1}, kHigh{1440, 980, 2};
    static constexpr int kHighLeft = kLow.width;  // on the outer screen and on weston's desktop alike

    // A weston of the test's own with those outputs; the game opens on the
    // scale-1 one (weston opens a window on the output under the pointer)
    // and shows its scene there pixel for pixel.
    void StartOnTheScale1OutputOf(OwnWeston& own) {
        if (x_->ScreenWidth() < kHighLeft + kHigh.width * 2 + 10 || x_->ScreenHeight() < kHigh.height * 2 + 10)
            FAIL() << "the X screen is too small for both outputs side by side: use a larger one";
        if (std::optional<std::string> why = own.Start({kLow, kHigh}, *x_)) FAIL() << *why;
        ASSERT_NO_FATAL_FAILURE(PointAt(kLow.width / 2, kLow.height / 2));
        looked_ = {kLow.width, kLow.height};
        ASSERT_NO_FATAL_FAILURE(Launch(own.Socket()));
        ASSERT_TRUE(WaitForTitle())
            << "the title picture never showed on the output of scale 1" << GameReport();
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
        ASSERT_NO_FATAL_FAILURE(PressKeys({"x"}));
        ASSERT_NO_FATAL_FAILURE(PointerAway());
        Problems left = WaitForCrispScene(1);
        ASSERT_TRUE(left.empty()) << "on the output of scale 1 the scene is not whole pixel for pixel:"
                                  << Describe(left) << GameReport();
    }

    // The scene as the scale-2 output shows it: crisp and whole, at last.
    void ExpectCrispAndWholeOnTheScale2Output(const char* after) {
        LookAtTheScale2Output();
        Problems left = WaitForCrispScene(2);
        EXPECT_TRUE(left.empty()) << after << ", the scene is not crisp and whole on the output of scale 2:"
                                  << Describe(left) << GameReport();
    }

    // Screenshots from now on take the scale-2 output's part of the screen.
    void LookAtTheScale2Output() {
        lookedFrom_ = {kHighLeft, 0};
        looked_ = {kHighLeft + kHigh.width * 2, kHigh.height * 2};
    }

    // weston's own move: Super and the left button held on the window, from
    // one point of the outer screen to another.
    void SuperDrag(Point from, Point to) {
        ASSERT_NO_FATAL_FAILURE(Drag(from, to, "super"));
        // weston keeps drawing its cursor where the pointer was last over
        // it, which may be the scene: it rests at the scale-2 output's left
        // edge, left of where the windows go.
        ASSERT_NO_FATAL_FAILURE(PointAt(kHighLeft + 20, kHigh.height));
    }

    Problems WaitForCrispScene(int scale) {
        Problems left;
        WaitForScreen([&](const Screenshot& s) { return (left = CrispScene(s, scale, SceneShowing(0))).empty(); },
                      kReaction);
        return left;
    }

    // Waits until the window shows the scene whole and looks as `wanted`
    // says, twice in a row (a change under way may pass through it);
    // gives what it looked like last, nothing if the scene never showed whole.
    std::optional<Look> WaitForLook(const std::function<bool(const Look&)>& wanted) {
        std::optional<Look> last, seen;
        WaitForScreen(
            [&](const Screenshot& s) {
                std::optional<Look> before = seen;
                seen = WholeSceneOn(s);
                if (seen) last = seen;
                return seen && before && *seen == *before && wanted(*seen);
            },
            kReaction);
        return last;
    }

    // The left button held from one point of the outer screen to another,
    // the pointer entered there afresh. With `key` held it is the
    // compositor's own move of the window beneath, at once; without, the
    // frame answers it (a resize by its corner, a move by its caption);
    // libdecor's by asking the compositor to take the pointer over once the
    // button is down: the moves wait a little for that.
    void Drag(Point from, Point to, const char* key = nullptr) {
        ASSERT_NO_FATAL_FAILURE(PointAt(from.x, from.y));
        const char* pause = key ? "0" : "0.3";
        std::vector<std::string> command = {"xdotool"};
        if (key) command.insert(command.end(), {"keydown", key});
        command.insert(command.end(), {"mousedown", "1", "sleep", pause, "mousemove", "--sync",
                                       std::to_string(from.x + 10), std::to_string(from.y), "sleep", pause,
                                       "mousemove", "--sync", std::to_string(to.x), std::to_string(to.y), "sleep",
                                       pause, "mouseup", "1"});
        if (key) command.insert(command.end(), {"keyup", key});
        std::optional<std::string> failure = RunTool(command);
        ASSERT_FALSE(failure) << *failure;
    }

    // One of sway's commands that moves or grows the focused window by
    // `amount` points towards `positive`, or `negative` for less than 0.
    void SwayBy(const char* verb, int amount, const char* positive, const char* negative) {
        if (amount == 0) return;
        std::vector<std::string> command = {verb, amount > 0 ? positive : negative, std::to_string(std::abs(amount)), "px"};
        if (std::string(verb) == "resize") command.insert(command.begin() + 1, amount > 0 ? "grow" : "shrink");
        ASSERT_NO_FATAL_FAILURE(Sway(command));
    }

    // The compositor's own move of a window by `by`: a drag with its key
    // held, from `from` on the window; or sway's move of the focused window.
    void MoveBy(Point from, Point by) {
        if (compositor_->move == By::Command) {
            ASSERT_NO_FATAL_FAILURE(SwayBy("move", by.x, "right", "left"));
            ASSERT_NO_FATAL_FAILURE(SwayBy("move", by.y, "down", "up"));
        } else {
            ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + by.x, from.y + by.y}, compositor_->moveKey));
        }
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
    }

    // The active window `look` made `by` larger, the compositor's way: its
    // frame's bottom-right corner dragged, or sway's resize.
    void GrowBy(const Look& look, Point by) {
        const Rect& room = look.room;
        if (compositor_->resize == By::Command) {
            ASSERT_NO_FATAL_FAILURE(SwayBy("resize", by.x, "right", "left"));
            ASSERT_NO_FATAL_FAILURE(SwayBy("resize", by.y, "down", "up"));
        } else {
            Point corner{room.x + room.width + 4, room.y + room.height + 4};
            ASSERT_NO_FATAL_FAILURE(Drag(corner, {corner.x + by.x, corner.y + by.y}));
        }
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
    }

    // The window moved by the compositor's own move (from the sea) to put
    // its room's top-left corner at `to`, clear of the desktop's panel
    // (weston may place a window so high that the panel hides its title
    // bar); `placed` is then how it looks.
    void Place(Point to, std::optional<Look>& placed) {
        std::optional<Look> now = WaitForLook([](const Look&) { return true; });
        ASSERT_TRUE(now) << "the scene does not show whole" << GameReport();
        Point from{now->scene.x + now->scene.width / 8, now->scene.y + now->scene.height * 5 / 6};
        ASSERT_NO_FATAL_FAILURE(MoveBy(from, {to.x - now->room.x, to.y - now->room.y}));
        placed = WaitForLook([&](const Look& l) { return l.room.x == to.x && l.room.y == to.y; });
        ASSERT_TRUE(placed && placed->room.x == to.x && placed->room.y == to.y)
            << compositor_->name << "'s move did not take the window to (" << to.x << "," << to.y
            << "): " << (placed ? *placed : *now) << GameReport();
    }

    // Maximised, or back, the compositor's way (the title bar's button
    // above `look`'s room); then the pointer parked.
    void ClickMaximise(const Look& look) {
        ASSERT_NO_FATAL_FAILURE(Maximise({look.room.x, look.room.y}, look.room.width));
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
    }

    // A click into the sea. A part of the frame that has the keyboard
    // (weston gives it the one clicked) hides in fullscreen, taking the
    // keyboard with it: a player then clicks the game, as here.
    void ClickTheSea(const Look& look) {
        ASSERT_NO_FATAL_FAILURE(Click(look.scene.x + look.scene.width / 8, look.scene.y + look.scene.height * 5 / 6));
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
    }

    // `key` twice: into fullscreen (the scene whole, elsewhere) and back to
    // exactly `before`, the game still running.
    void FullscreenAndBack(const char* key, const Look& before) {
        SCOPED_TRACE(key);
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        std::optional<Look> full = WaitForLook([&](const Look& l) { return !(l == before); });
        ASSERT_TRUE(full && !(*full == before))
            << "no whole scene in fullscreen; last seen " << (full ? *full : before) << GameReport();
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        std::optional<Look> back = WaitForLook([&](const Look& l) { return l == before; });
        ASSERT_TRUE(back && *back == before)
            << "pressed again, the window is not back as it was, " << before << "; now "
            << (back ? "" : "no whole scene, last ") << (back ? *back : *full) << GameReport();
        ASSERT_TRUE(game_->Running()) << GameReport();
    }
};

// When the last help box closes, the keyboard is the game's again: the
// player steers at once, without clicking the game first.
TEST_P(OnNativeWayland, TheKeysReachTheGameAfterBothHelpBoxesCloseWithNoClick) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    ASSERT_NO_FATAL_FAILURE(ReadBothHelpBoxes());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
    Problems left = WaitForScene(ShipAt(10));
    EXPECT_TRUE(left.empty()) << "after the help boxes closed, a \"6\" typed with no click did not move the ship:"
                              << Describe(left) << GameReport();
}

// The arrows play as the digits do: Right and Left steer by the same 10 px,
// Down drops a bomb.
TEST_P(OnNativeWayland, ArrowKeysSteerAndDropAsTheDigits) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    for (const auto& [key, offset] : {std::pair{"Right", 10}, std::pair{"Left", 0}}) {
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        Problems left = WaitForScene(ShipAt(offset));
        ASSERT_TRUE(left.empty()) << "after " << key << ", the ship is not at offset " << offset << ":"
                                  << Describe(left) << GameReport();
    }
    ASSERT_NO_FATAL_FAILURE(PressKeys({"Down"}));
    Problems left = WaitForScene(BombBelowTheShip);
    EXPECT_TRUE(left.empty()) << "after Down:" << Describe(left) << GameReport();
}

// Maximised, the window shows the scene by the scaling rule: on the
// compositor's 1400 x 1000 desktop whole blocks of 1 would leave much of it unused, so
// the scene is scaled up smoothly to fill the window's height.
TEST_P(OnNativeWayland, MaximisedTheSceneIsScaledUpToFillTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());

    ASSERT_NO_FATAL_FAILURE(Maximise(origin_, kClientWidth));
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    // Larger: sky and sea reach well right of where the scene ended at 1:1.
    bool larger = WaitForScreen(
        [](const Screenshot& s) {
            std::optional<Point> o = FindScene(s);
            if (!o) return false;
            Point sky{o->x + kClientWidth + 60, o->y + 150}, sea{o->x + kClientWidth + 60, o->y + 700};
            return s.Contains(sea.x, sea.y) && s.At(sky.x, sky.y) == kSky && s.At(sea.x, sea.y) == kSea;
        },
        kReaction);
    EXPECT_TRUE(larger) << "maximised, the scene was not scaled up to the window" << GameReport();
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// F11, and Alt+Return, take the window into fullscreen through the
// toplevel's request: on the compositor's 1400 x 1000 output whole blocks of 1
// would leave much of it unused, so the scene is scaled smoothly to the
// output's width, black above and below. The same key again gives the
// window back at its own size and place.
TEST_P(OnNativeWayland, F11AndAltReturnFillTheOutputByTheScalingRuleAndGiveTheWindowBack) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    const Point own = origin_;
    const Rect output{0, 0, 1400, 1000}, scene{0, 29, 1400, 941};
    for (const char* key : {"F11", "alt+Return"}) {
        SCOPED_TRACE(key);
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        Problems left;
        bool full = WaitForScreen(
            [&](const Screenshot& s) { return (left = SmoothSceneIn(s, output, scene)).empty(); }, kReaction);
        ASSERT_TRUE(full) << "the output does not show the scene by the rule:" << Describe(left) << GameReport();
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        // Its own size may show before its own place: both are waited for,
        // and judged on the same look (SceneProblems finds origin_ there).
        left = Eventually([&] { return SceneProblems(SceneShowing(0)); },
                          [&](const Problems& p) { return p.empty() && origin_.x == own.x && origin_.y == own.y; },
                          kReaction, [&] { return game_->Running(); }, 50ms);
        ASSERT_TRUE(left.empty()) << "pressed again, the window is not back at 1:1:" << Describe(left) << GameReport();
        EXPECT_EQ(origin_.x, own.x) << "the window came back elsewhere";
        EXPECT_EQ(origin_.y, own.y) << "the window came back elsewhere";
    }
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// F11 pressed faster than the compositor answers (350 times a second):
// each press counts, once. Ten leave the window as it was, nine take it
// into fullscreen; the same again brings it back, whole, at its own place.
TEST_P(OnNativeWayland, F11PressedFasterThanTheCompositorAnswersCountsEachPressOnce) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    const Point own = origin_;
    const Rect output{0, 0, 1400, 1000}, scene{0, 29, 1400, 941};
    const auto fullscreen = [&](const Screenshot& s) { return SmoothSceneIn(s, output, scene).empty(); };
    const auto windowed = [&](const Screenshot& s) {
        std::optional<Point> o = FindScene(s);
        return o && o->x == own.x && o->y == own.y && SceneShowing(0)(ClientPart(s, *o)).empty();
    };
    const struct {
        int presses;
        bool full;  // where they end
    } rounds[] = {{10, false}, {9, true}, {10, true}, {9, false}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(std::to_string(round.presses) + " presses");
        std::vector<std::string> command = {"xdotool", "key", "--delay", "3"};
        for (int i = 0; i < round.presses; ++i) command.push_back("F11");
        std::optional<std::string> failure = RunTool(command);
        ASSERT_FALSE(failure) << *failure;
        ASSERT_TRUE(round.full ? SettlesOnScreen(fullscreen, 1500ms) : SettlesOnScreen(windowed, 1500ms))
            << (round.full ? "the window did not settle in fullscreen" : "the window did not settle at 1:1, in place")
            << GameReport();
    }
}

// Fullscreen and back gives the window back exactly as it was: at a size
// of the player's own (the corner dragged), to the pixel and in place, and
// maximised; each time the whole scene shows, and the game runs on. Back
// at last from maximised by the title bar's button (it still takes the
// pointer), the window has the player's size again.
TEST_P(OnNativeWayland, FullscreenAndBackGivesTheWindowBackExactlyAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    // Placed where it can grow, then made 80 x 60 larger (by its frame's
    // bottom-right corner, or sway's resize).
    std::optional<Look> placed;
    ASSERT_NO_FATAL_FAILURE(Place({lookedFrom_.x + 60, lookedFrom_.y + 100}, placed));
    const Rect room = placed->room;
    ASSERT_NO_FATAL_FAILURE(GrowBy(*placed, {80, 60}));
    std::optional<Look> own = WaitForLook([&](const Look& l) {
        return l.room.width == room.width + 80 && l.room.height == room.height + 60;
    });
    ASSERT_TRUE(own && own->room.width == room.width + 80 && own->room.height == room.height + 60)
        << "resized, the window did not grow by 80 x 60 from " << *placed << "; now "
        << (own ? *own : *placed) << GameReport();
    ASSERT_NO_FATAL_FAILURE(ClickTheSea(*own));
    for (const char* key : {"F11", "alt+Return"}) ASSERT_NO_FATAL_FAILURE(FullscreenAndBack(key, *own));

    ASSERT_NO_FATAL_FAILURE(ClickMaximise(*own));
    std::optional<Look> maximised = WaitForLook([&](const Look& l) { return l.scene.width > own->scene.width; });
    ASSERT_TRUE(maximised && maximised->scene.width > own->scene.width)
        << "the maximise button did not maximise the window" << GameReport();
    ASSERT_NO_FATAL_FAILURE(ClickTheSea(*maximised));
    for (const char* key : {"F11", "alt+Return"}) ASSERT_NO_FATAL_FAILURE(FullscreenAndBack(key, *maximised));

    // Where it goes then is the compositor's choice (weston's: elsewhere).
    if (compositor_->unmaximisesToTheWindowsSize) {
        ASSERT_NO_FATAL_FAILURE(ClickMaximise(*maximised));
        auto ownSize = [&](const Look& l) {
            return l.room.width == own->room.width && l.room.height == own->room.height &&
                   l.scene.width == own->scene.width && l.scene.height == own->scene.height;
        };
        std::optional<Look> back = WaitForLook(ownSize);
        EXPECT_TRUE(back && ownSize(*back)) << "the title bar's button did not give back the player's size, " << *own
                                            << "; now " << (back ? *back : *maximised) << GameReport();
    } else {
        SkipStep("back from maximised, it sizes the window itself");
    }
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// weston gives the keyboard to the part of the frame clicked (the title
// bar's), not to the window's own surface: the keys are the game's all
// the same. A click on the caption, then a 6 steers; a click on the
// maximise button, then F11 takes the window into fullscreen. KWin's and
// sway's frames are their own, and a click there must not cost the game
// its keys either.
TEST_P(OnNativeWayland, AfterAClickOnTheFrameTheKeysAreTheGames) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    std::optional<Look> window;
    ASSERT_NO_FATAL_FAILURE(Place({lookedFrom_.x + 60, lookedFrom_.y + 100}, window));
    ASSERT_NO_FATAL_FAILURE(Click(window->room.x + 150, window->room.y - compositor_->titleBarHeight / 2));
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
    Problems left = WaitForScene(ShipAt(10));
    ASSERT_TRUE(left.empty()) << "after a click on the caption, a 6 did not steer:" << Describe(left) << GameReport();

    if (!compositor_->maximiseButton) return SkipStep("its frame has no maximise button to click");
    ASSERT_NO_FATAL_FAILURE(ClickMaximise(*window));
    std::optional<Look> maximised = WaitForLook([&](const Look& l) { return l.scene.width > window->scene.width; });
    ASSERT_TRUE(maximised && maximised->scene.width > window->scene.width)
        << "the maximise button did not maximise the window" << GameReport();
    ASSERT_NO_FATAL_FAILURE(PressKeys({"F11"}));
    std::optional<Look> full = WaitForLook([&](const Look& l) { return !(l == *maximised); });
    EXPECT_TRUE(full && !(*full == *maximised))
        << "after a click on the maximise button, F11 did not take the window into fullscreen" << GameReport();
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// A compositor that refuses a request ends the connection with a protocol
// error: one line names it so, with the compositor's words, status 1. The
// game is made to send a request every compositor's libwayland refuses
// (refused_request.cpp): its fullscreen request, on F11.
TEST_P(OnNativeWayland, ARefusedRequestIsNamedInOneLineAndStatus1) {
    preload_ = KELVARO_REFUSED_REQUEST;
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"F11"}));
    ExpectOneLineErrorAndStatus1(*game_,
                                 "kelvaro: the Wayland compositor refused a request (wl_display error 1: "
                                 "invalid arguments for xdg_toplevel@",
                                 "the game still runs 10 s after its compositor refused a request");
    const std::string end = ".set_parent) and closed the connection\n", errors = game_->Errors();
    EXPECT_TRUE(errors.size() > end.size() && errors.compare(errors.size() - end.size(), end.size(), end) == 0)
        << "stderr: " << errors;
}

// A help box is a child of the game's window: moved over it, the box stays
// above it when the player clicks the window, as the compositor keeps a
// window's own boxes above it. And its frame offers only its close button:
// a click where libdecor 0.1 still draws a minimise button leaves it there
// (minimised, it would leave the game waiting for a box no one sees).
TEST_P(OnNativeWayland, AHelpBoxStaysAboveItsWindowAndCannotBeMinimised) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    const Point scene = origin_;
    ASSERT_NO_FATAL_FAILURE(Click(scene.x + kButton.x + kButton.width / 2, scene.y + kButton.y + kButton.height / 2));
    std::optional<Point> face;
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return (face = BoxFace(s)).has_value(); }, kReaction))
        << "clicking \"Help Me!\" showed no help box" << GameReport();

    // The compositor's own move takes the box's face over the sky at
    // (500, 120) of the scene, clear of the ship and the help button.
    const Point over{scene.x + 500, scene.y + 120};
    ASSERT_NO_FATAL_FAILURE(MoveBy({face->x + 10, face->y + 10}, {over.x - face->x, over.y - face->y}));
    auto boxOverTheSky = [&](const Screenshot& s) {
        std::optional<Point> at = BoxFace(s);
        return at && at->x == over.x && at->y == over.y;
    };
    ASSERT_TRUE(WaitForScreen(boxOverTheSky, kReaction)) << "the box was not moved over the game's sky" << GameReport();

    if (compositor_->keepsBoxesAbove) {
        ASSERT_NO_FATAL_FAILURE(Click(scene.x + 150, scene.y + 600));
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
        // The click may raise the window first, and the compositor then the box.
        bool above = SettlesOnScreen(boxOverTheSky, 1s);
        EXPECT_TRUE(above) << "a click on the game's window hid the box under it" << GameReport();
    } else {
        SkipStep("it raises a clicked window over the boxes whose parent it is");
    }

    // Where the minimise button lies, the third from the right end of the
    // title bar.
    const std::optional<Point>& minimise = compositor_->minimiseButton;
    if (!minimise) return SkipStep("its frame has no minimise button");
    std::optional<Screenshot> shot = Screen();
    ASSERT_TRUE(shot);
    int right = over.x;
    while (shot->Contains(right + 1, over.y + 1) && shot->At(right + 1, over.y + 1) == kWindowColour) ++right;
    ASSERT_NO_FATAL_FAILURE(Click(right + 1 + minimise->x, over.y + minimise->y));
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    bool stays = SettlesOnScreen(boxOverTheSky, 1s);
    EXPECT_TRUE(stays) << "a click on the box's minimise button took the box away" << GameReport();
}

// The expose probe's client area on the screen, each of its pixels a
// `scale` x `scale` block, found by the lime block's bottom-right corner
// (the mark lies over its top-left): the last lime pixel before the black
// outline, right and below.
std::optional<Point> FindProbe(const Screenshot& shot, int scale = 1) {
    const int lastX = (kProbeBlock.x + kProbeBlock.width - 2) * scale + scale - 1;
    const int lastY = (kProbeBlock.y + kProbeBlock.height - 2) * scale + scale - 1;
    for (int y = shot.Top() + 40 * scale; y + 1 < shot.Bottom(); ++y)
        for (int x = shot.Left() + 50 * scale; x + 1 < shot.Right(); ++x)
            if (shot.At(x, y) == kLime && shot.At(x + 1, y) == kBlack && shot.At(x, y + 1) == kBlack &&
                shot.At(x - 50 * scale, y) == kLime && shot.At(x, y - 40 * scale) == kLime)
                return Point{x - lastX, y - lastY};
    return std::nullopt;
}

// Resized, the window repaints its controls and wipes what was painted
// straight onto it: a Wayland compositor keeps the window's picture when it
// is covered, so a resize is where the window must paint itself afresh.
TEST_P(OnNativeWayland, AResizeRepaintsTheControlsAndWipesDirectPainting) {
    ASSERT_NO_FATAL_FAILURE(Launch("", KELVARO_EXPOSE_PROBE));
    std::optional<Point> probe;  // where the probe's client area was last found
    auto waitForProbe = [&](const std::vector<Expect>& points, Clock::duration timeout, int scale = 1) {
        Problems left;
        WaitForScreen(
            [&](const Screenshot& s) {
                probe = FindProbe(s, scale);
                left = probe ? ProbeShows(s, probe->x, probe->y, points, scale)
                             : Problems{"the probe's block is not shown"};
                return left.empty();
            },
            timeout);
        return left;
    };
    Problems left = waitForProbe(kProbeClean, kWindowAppears);
    ASSERT_TRUE(left.empty()) << "the probe's window is not right at start:" << Describe(left) << GameReport();
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"p"}));
    left = waitForProbe(kProbeMarked, kReaction);
    ASSERT_TRUE(left.empty()) << "the mark painted straight onto the window does not show:" << Describe(left)
                              << GameReport();

    ASSERT_NO_FATAL_FAILURE(Maximise(*probe, kProbeWidth));
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    // Maximised on the compositor's desktop, the probe's 400 x 300 picture shows in
    // crisp blocks of 3 (the largest whole scale that fits), black around.
    left = waitForProbe(kProbeClean, kReaction, 3);
    EXPECT_TRUE(left.empty()) << "after the resize the controls are not repainted, or the mark is not wiped:"
                              << Describe(left) << GameReport();
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// On an output of scale 2 (a dense screen) each scene pixel is a crisp
// 2 x 2 block of screen pixels and the whole scene shows; maximised, the
// window grows a little, and the scene stays crisp and whole in its
// middle, black beside it.
TEST_P(OnNativeWayland, OnAScale2OutputTheSceneStaysCrispAndWholeWhenTheWindowIsResized) {
    if (!On("weston")) GTEST_SKIP() << "a weston of the test's own, with outputs of its own: on weston's run alone";
    OwnWeston own;
    if (std::optional<std::string> why = own.Start(1150, 880, 2)) FAIL() << *why;
    looked_ = {2 * 1150, 2 * 880};
    ASSERT_NO_FATAL_FAILURE(Launch(own.Socket()));
    ASSERT_TRUE(WaitForTitle(4))
        << "the title picture never showed at twice its size" << GameReport();
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"x"}));
    ASSERT_NO_FATAL_FAILURE(PointerAway());
    auto crispAndWhole = [&](const Screenshot& shot) {
        return CrispScene(shot, 2, [](const Screenshot& s) { return Check(s, kSceneLooks); });
    };
    Problems left;
    bool seen = WaitForScreen([&](const Screenshot& s) { return (left = crispAndWhole(s)).empty(); }, kReaction);
    ASSERT_TRUE(seen) << "at scale 2 the scene is not crisp and whole:" << Describe(left) << GameReport();

    // The maximise button of libdecor's title bar, in points: twice as far on the screen.
    ASSERT_NO_FATAL_FAILURE(Click(origin_.x + 2 * (kClientWidth - 49), origin_.y - 2 * 12));
    ASSERT_NO_FATAL_FAILURE(PointerAway());
    bool larger = WaitForScreen(
        [](const Screenshot& s) {
            std::optional<Point> o = FindScene(s, 2);
            Point right{o ? o->x + 2 * kClientWidth + 40 : 0, o ? o->y + 400 : 0};
            return o && s.Contains(right.x, right.y) && s.At(right.x, right.y) == kBlack;
        },
        kReaction);
    EXPECT_TRUE(larger) << "maximised, the window did not grow, or its new part is not black" << GameReport();
    seen = WaitForScreen([&](const Screenshot& s) { return (left = crispAndWhole(s)).empty(); }, kReaction);
    EXPECT_TRUE(seen) << "maximised at scale 2, the scene is not crisp and whole:" << Describe(left) << GameReport();
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// Dragged from an output of scale 1 onto one of scale 2 while it runs, the
// window follows the outputs it is on: pixel for pixel on the first, each
// scene pixel a crisp 2 x 2 block of screen pixels on the second, and the
// scene whole on both.
TEST_P(OnNativeWayland, DraggedOntoAScale2OutputTheSceneTurnsCrispAndWholeAtTwiceTheSize) {
    if (!On("weston")) GTEST_SKIP() << "a weston of the test's own, with outputs of its own: on weston's run alone";
    OwnWeston own;
    ASSERT_NO_FATAL_FAILURE(StartOnTheScale1OutputOf(own));

    // weston's own move: Super and the left button, held anywhere on the
    // window (the sea, left). While the button is down the X server reports
    // every motion to the first output's window, even beyond it, and weston
    // carries the pointer on into the second output: the window lands at
    // (50, 60) there, clear of its edges.
    Point from{origin_.x + 20, origin_.y + 600};
    ASSERT_NO_FATAL_FAILURE(SuperDrag(from, {from.x + kHighLeft + 50 - origin_.x, from.y + 60 - origin_.y}));
    ASSERT_NO_FATAL_FAILURE(ExpectCrispAndWholeOnTheScale2Output("dragged onto the output of scale 2"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// The output the window is on goes away (its X window closed, as a screen
// unplugged): weston moves the window onto the other one, of scale 2, a
// quarter of the way in, and the window follows: crisp 2 x 2 blocks there.
TEST_P(OnNativeWayland, WhenItsScale1OutputGoesAwayTheSceneTurnsCrispAndWholeOnTheScale2One) {
    if (!On("weston")) GTEST_SKIP() << "a weston of the test's own, with outputs of its own: on weston's run alone";
    OwnWeston own;
    ASSERT_NO_FATAL_FAILURE(StartOnTheScale1OutputOf(own));
    x_->RequestClose(own.OutputWindow(0));
    LookAtTheScale2Output();
    // The ship's one-pixel outlines show where they belong once the window
    // has taken the new scale (weston's scaling of the old picture blurs them).
    std::optional<Point> origin;
    Problems left;
    bool scaled = WaitForScreen(
        [&](const Screenshot& s) {
            origin = FindScene(s, 2);
            left = origin ? ShipAt(0)(ClientPart(s, *origin, 2)) : Problems{"no sky on the screen"};
            return left.empty();
        },
        kReaction);
    ASSERT_TRUE(scaled) << "its output gone, the window did not take the scale of the other:" << Describe(left)
                        << GameReport();
    // weston then shows the new picture only in part (elsewhere what it drew
    // from the old one stays, over its own title bar too); a move of the
    // player's own, 20 points up and left, has it all drawn anew.
    Point from{origin->x + 40, origin->y + 1200};
    ASSERT_NO_FATAL_FAILURE(SuperDrag(from, {from.x - 40, from.y - 40}));
    ASSERT_NO_FATAL_FAILURE(ExpectCrispAndWholeOnTheScale2Output("its output gone"));
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

// The boxes are modal: quick rounds of help leave no box deaf, and a click
// into the game's window while a box is open (the compositor gives that
// window the keyboard) leaves the keys the box's.
TEST_P(OnNativeWayland, WhileAHelpBoxIsOpenAKeyInTheWindowIsTheBoxs) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("help round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(ReadBothHelpBoxes());
    }

    std::optional<Screenshot> before = Screen();
    ASSERT_TRUE(before);
    const Point sky{origin_.x + 100, origin_.y + 100}, button{origin_.x + kButton.x + kButton.width / 2,
                                                             origin_.y + kButton.y + kButton.height / 2};
    ASSERT_NO_FATAL_FAILURE(Click(button.x, button.y));
    std::optional<std::size_t> first, second;
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return (first = HelpBoxSeen(*before, s)).has_value(); },
                              kReaction))
        << "clicking \"Help Me!\" showed no help box" << GameReport();
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(std::string(key) + " after a click into the game's window");
        ASSERT_NO_FATAL_FAILURE(Click(sky.x, sky.y));
        ASSERT_NO_FATAL_FAILURE(ParkPointer());
        ASSERT_NO_FATAL_FAILURE(PressKeys({key}));
        bool first_round = std::string(key) == "Return";
        ASSERT_TRUE(WaitForScreen(
            [&](const Screenshot& s) {
                second = HelpBoxSeen(*before, s);
                return first_round ? second && *second != *first : !second;
            },
            kReaction))
            << key << " did not close the box" << GameReport();
    }
    ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
    Problems left = WaitForScene(ShipAt(10));
    EXPECT_TRUE(left.empty()) << "after the boxes closed, a 6 did not steer:" << Describe(left) << GameReport();
}

// ---- At 150 % ---------------------------------------------------------------

// The window's 1073 x 721 points on an output of scale 1.5, in its screen
// pixels (rounded half up, as the fractional scale protocol asks).
constexpr int kWidthAt150 = 1610, kHeightAt150 = 1082;

// The parts of the scene the tests know pixel for pixel when it starts:
// the strip above the sky, the corners of the sky's and the sea's outline,
// the ship and the water line around it. Not the left column, whose
// first screen pixel KWin shows black in the strip's rows too.
const Rect kKnownParts[] = {{1, 0, 119, 40}, {330, 290, 220, 80}, {1, 680, 119, 41}, {950, 680, 123, 41}};

Rgb KnownScenePixel(int x, int y) {
    if (y < 8) return kWindowColour;
    if (x == 0 || x == kClientWidth - 1 || y == 8 || y == kClientHeight - 1) return kBlack;
    return ShipPicture(0, x, y);
}

// A screen pixel, from the client area's top-left corner, and its colour.
struct RoomPixel {
    int x, y;
    Rgb colour;
};

// What the scaling rule paints of those parts at 150 %: the core's own
// scene view, on a scene that shows them, fitted to the window's pixels.
std::vector<RoomPixel> RulesPictureAt150() {
    TSurface scene(kClientWidth, kClientHeight);
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x) {
            Rgb c = KnownScenePixel(x, y);
            scene.Row(y)[x] = RGB(c.r, c.g, c.b);
        }
    std::vector<TColor> room(std::size_t(kWidthAt150) * kHeightAt150);
    TSceneView view;
    view.Fit(scene, kWidthAt150, kHeightAt150);
    view.PaintRoom(scene, {{0, 0, kWidthAt150, kHeightAt150}},
                   {room.data(), kWidthAt150, kWidthAt150, kHeightAt150, TPixelOrder::Xrgb});
    // The room pixels made of known scene pixels alone.
    std::vector<RoomPixel> out;
    for (const Rect& part : kKnownParts) {
        int left = (part.x * kWidthAt150 + kClientWidth - 1) / kClientWidth;
        int right = (part.x + part.width) * kWidthAt150 / kClientWidth;
        int top = (part.y * kHeightAt150 + kClientHeight - 1) / kClientHeight;
        int bottom = (part.y + part.height) * kHeightAt150 / kClientHeight;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                TColor c = room[std::size_t(y) * kWidthAt150 + x];
                out.push_back({x, y, {RedOf(c), GreenOf(c), BlueOf(c)}});
            }
    }
    return out;
}

// The screen pixels that differ from the rule's picture with the client
// area's top-left at `at`, counted up to `most`; the first few said in
// `lines`. The fit to 1610 x 1082 screen pixels alone gives those mixes on
// the outlines' edges, and the pure colours beside them.
int DiffersFromTheRule(const Screenshot& s, Point at, const std::vector<RoomPixel>& rule, int most,
                       Problems* lines = nullptr) {
    int count = 0;
    for (const RoomPixel& p : rule) {
        int x = at.x + p.x, y = at.y + p.y;
        if (s.Contains(x, y) && s.At(x, y) == p.colour) continue;
        if (++count > most) break;
        if (!lines || lines->size() >= 10) continue;
        std::ostringstream line;
        line << "window pixel (" << p.x << "," << p.y << "): the rule paints " << p.colour << ", the screen shows "
             << (s.Contains(x, y) ? s.At(x, y) : Rgb{});
        lines->push_back(line.str());
    }
    return count;
}

// From `p` in steps of (dx, dy) over pixels of colour `c`: the first past them.
Point Past(const Screenshot& s, Point p, int dx, int dy, Rgb c) {
    while (s.Contains(p.x, p.y) && s.At(p.x, p.y) == c) p = {p.x + dx, p.y + dy};
    return p;
}

// The scene whole at 150 %, in whole screen pixels: its client area as its
// outline and the strip above the sky bound it, 1610 x 1082 screen pixels
// (or one less each way, as sway rounds the window's place), and at each
// scene pixel's centre the colour it has there: its top and bottom rows,
// sky, sea and ship. Found, it is `where`.
Problems ShowsTheWholeSceneAt150(const Screenshot& s, Rect& where) {
    std::optional<Point> found = FindScene(s);
    if (!found) return {"no sky on the screen"};
    const Point sky{found->x + 1, found->y + 9}, sea{sky.x + 10, sky.y + 900};
    const Point left = Past(s, Past(s, sky, -1, 0, kSky), -1, 0, kBlack);
    const Point top = Past(s, Past(s, Past(s, sky, 0, -1, kSky), 0, -1, kBlack), 0, -1, kWindowColour);
    const Point right = Past(s, Past(s, sea, 1, 0, kSea), 1, 0, kBlack);
    const Point bottom = Past(s, Past(s, sea, 0, 1, kSea), 0, 1, kBlack);
    where = {left.x + 1, top.y + 1, right.x - left.x - 1, bottom.y - top.y - 1};
    if (where.width < kWidthAt150 - 1 || where.width > kWidthAt150 || where.height < kHeightAt150 - 1 ||
        where.height > kHeightAt150)
        return {"the scene shows " + std::to_string(where.width) + " x " + std::to_string(where.height) +
                " screen pixels, not the window's 1073 x 721 points at 150 %"};
    Screenshot picture(0, 0, kClientWidth, kClientHeight);
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x) {
            auto [sx, sy] = OnScaledScene(where, x, y);
            picture.Set(x, y) = s.At(sx, sy);
        }
    std::vector<Expect> looks = kSceneLooks;
    looks.insert(looks.end(), {{300, 0, kWindowColour, "the scene's top row"},
                               {300, kClientHeight - 1, kBlack, "the scene's bottom row"},
                               {kClientWidth - 1, kClientHeight - 1, kBlack, "the scene's bottom-right corner"}});
    Problems out = Check(picture, looks);
    Problems ship = ShipAt(0)(picture);
    out.insert(out.end(), ship.begin(), ship.end());
    return out;
}

// The client area's top-left corner where the screen shows the rule's
// picture, near where the sky suggests it (its first pure pixel lies a
// scene pixel or two further in at 150 %); else what is wrong where the
// screen comes closest to it.
std::optional<Point> FindTheRulesPicture(const Screenshot& s, const std::vector<RoomPixel>& rule, Problems& left) {
    std::optional<Point> sky = FindScene(s);
    if (!sky) {
        left = {"no sky on the screen"};
        return std::nullopt;
    }
    Point closest = *sky;
    int fewest = int(rule.size());
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            Point at{sky->x + dx, sky->y + dy};
            int differ = DiffersFromTheRule(s, at, rule, fewest);
            if (differ < fewest) fewest = differ, closest = at;
        }
    left.clear();
    if (fewest == 0) return closest;
    DiffersFromTheRule(s, closest, rule, fewest, &left);
    left.push_back(std::to_string(fewest) + " of the " + std::to_string(rule.size()) +
                   " pixels looked at differ from the rule's picture");
    return std::nullopt;
}

// On an output at 150 % the window is its own size in points, 1610 x 1082
// screen pixels, and shows the scene whole: on KWin, whose preferred scale
// is 1.5, as crisp as the scaling rule makes it (the rule's picture pixel
// for pixel, not a 2x picture shrunk); on sway, in 2 x 2 blocks it
// shrinks. A click on "Help Me!" there lands on the button: the pointer's
// points are mapped to the scene by the window's own scale.
TEST_P(OnNativeWayland, AtAScaleOf150TheSceneIsWholeAsCrispAsTheScaleLetsAndAClickLandsOnItsPixel) {
    if (compositor_->at150 == At150::NotSet)
        GTEST_SKIP() << compositor_->name << " nested takes no scale of 1.5";
    OwnCompositor own;
    if (std::optional<std::string> why = own.Start(*compositor_, 1400, 1000, "1.5")) FAIL() << *why;
    looked_ = {2100, 1500};
    ASSERT_NO_FATAL_FAILURE(Launch(own));
    ASSERT_TRUE(WaitForTitle(2)) << "the title picture never showed at 150 %" << GameReport();
    ASSERT_NO_FATAL_FAILURE(ParkPointer());
    // A key typed before the compositor activates the window is lost: an x
    // again while the title shows (it does nothing in the game).
    bool playing = WaitForScreen(
        [&](const Screenshot& s) {
            if (FindScene(s)) return true;
            RunTool({"xdotool", "key", "x"});
            return false;
        },
        kWindowAppears);
    ASSERT_TRUE(playing) << "typing \"x\" never took the title away" << GameReport();

    const std::vector<RoomPixel> rule = RulesPictureAt150();
    Rect scene{};  // where the scene shows on the screen
    Problems left;
    bool seen = WaitForScreen(
        [&](const Screenshot& s) {
            if (compositor_->at150 == At150::Integer) return (left = ShowsTheWholeSceneAt150(s, scene)).empty();
            std::optional<Point> at = FindTheRulesPicture(s, rule, left);
            if (!at) return false;
            // Smooth, the sun, sky, sea and hull show too where the fit puts them.
            scene = {at->x, at->y, kWidthAt150, kHeightAt150};
            return (left = SmoothSceneIn(s, scene, scene)).empty();
        },
        kReaction);
    ASSERT_TRUE(seen) << "at 150 % the window does not show the scene as it should:" << Describe(left)
                      << GameReport();

    std::optional<Screenshot> before = Screen();
    ASSERT_TRUE(before);
    auto [x, y] = OnScaledScene(scene, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2);
    ASSERT_NO_FATAL_FAILURE(Click(x, y));
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return HelpBoxSeen(*before, s).has_value(); }, kReaction))
        << "at 150 %, clicking \"Help Me!\" showed no help box" << GameReport();
    ASSERT_NO_FATAL_FAILURE(EndsWithStatus0OnATerm());
}

INSTANTIATE_TEST_SUITE_P(Ways, OnNativeWayland, ::testing::Values(Way::Native),
                         [](const ::testing::TestParamInfo<Way>& info) { return NameOf(info.param); });

}  // namespace
}  // namespace window_test
