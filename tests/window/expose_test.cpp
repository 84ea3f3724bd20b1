// An expose from the X server repaints the window's controls and wipes what
// was painted straight onto the window, as a player uncovering, restoring
// or resizing the window sees it. The window is the expose probe's
// (expose_probe.cpp): nothing on it moves, so what is left after the expose
// is all there is to judge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "expose_probe.h"
#include "game_window.h"

namespace window_test {
namespace {

class ExposeOnX11;

struct ExposeCase {
    const char* name;
    std::function<void(ExposeOnX11&)> expose;  // what the X server answers with an expose
};
void PrintTo(const ExposeCase& c, std::ostream* out) { *out << c.name; }

class ExposeOnX11 : public GameWindow, public ::testing::WithParamInterface<ExposeCase> {
public:
    // A window of the tests' own over the mark, taken away again once it shows.
    void CoverAndUncover() {
        std::optional<WindowGeometry> g = x_->Geometry(window_);
        ASSERT_TRUE(g);
        constexpr Rgb kCover{255, 128, 0};
        std::optional<Window> cover = x_->CreateCover(g->rootX + 20, g->rootY + 20, 250, 200, kCover);
        ASSERT_TRUE(cover) << "cannot make a covering window";
        bool shows = false;
        for (auto deadline = Clock::now() + kReaction; !shows && Clock::now() < deadline;) {
            std::optional<Screenshot> shot = x_->Grab(x_->Root(), g->rootX + 60, g->rootY + 60, 1, 1);
            shows = shot && shot->At(g->rootX + 60, g->rootY + 60) == kCover;
            if (!shows) std::this_thread::sleep_for(20ms);
        }
        x_->DestroyWindow(*cover);
        ASSERT_TRUE(shows) << "the covering window does not show";
    }

    void UnmapAndMap() {
        x_->Unmap(window_);
        ASSERT_FALSE(x_->Viewable(window_)) << "the window is still on the screen";
        x_->Map(window_);
    }

    // Resized, the picture lies at (left, top) in the window, crisp at 1:1.
    void Resize(int width, int height, int left, int top) {
        std::optional<std::string> failure =
            RunTool({"xdotool", "windowsize", std::to_string(window_), std::to_string(width), std::to_string(height)});
        ASSERT_FALSE(failure) << *failure;
        sceneOrigin_ = {left, top};
    }

    Problems WaitForProbe(const std::vector<Expect>& points) {
        return WaitUntil({0, 0, kProbeWidth, kProbeHeight},
                         [&](const Screenshot& shot) { return ProbeShows(shot, 0, 0, points); });
    }
};

TEST_P(ExposeOnX11, RepaintsTheControlsAndWipesDirectPainting) {
    ASSERT_NO_FATAL_FAILURE(Launch(KELVARO_EXPOSE_PROBE, kProbeCaption));
    Problems left = WaitForProbe(kProbeClean);
    ASSERT_TRUE(left.empty()) << "the probe's window is not right at start:" << Describe(left) << GameReport();
    ASSERT_NO_FATAL_FAILURE(PressKeys({"p"}));
    left = WaitForProbe(kProbeMarked);
    ASSERT_TRUE(left.empty()) << "the mark painted straight onto the window does not show:" << Describe(left)
                              << GameReport();

    ASSERT_NO_FATAL_FAILURE(GetParam().expose(*this));
    left = WaitForProbe(kProbeClean);
    EXPECT_TRUE(left.empty()) << "after the expose the controls are not repainted, or the mark is not wiped:"
                              << Describe(left) << GameReport();
}

INSTANTIATE_TEST_SUITE_P(
    Exposes, ExposeOnX11,
    ::testing::Values(ExposeCase{"CoveredAndUncovered", [](ExposeOnX11& t) { t.CoverAndUncover(); }},
                      ExposeCase{"TakenOffTheScreenAndPutBack", [](ExposeOnX11& t) { t.UnmapAndMap(); }},
                      // A tenth larger: whole blocks of 1 still fill it, the picture centred.
                      ExposeCase{"Resized", [](ExposeOnX11& t) { t.Resize(kProbeWidth + 40, kProbeHeight + 30, 20, 15); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace window_test
