// How the game's windows behave on an X desktop: the help boxes as the
// game's dialogs, the window's icon, the keyboard after a box, windows
// destroyed from outside, the window's scale and place on screens of many
// sizes and densities, and screens of unusual depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "map_watch.h"
#include "x_client.h"

namespace window_test {
namespace {

// The caption in a window manager's bold title face plus its buttons.
constexpr int kBoxWidthForCaption = 230;

TEST_F(GameWindow, AHelpBoxIsTheGamesDialogNotAboveOtherApplicationsAndWideEnoughForItsCaption) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
    std::optional<Window> box = WaitForHelpBox({});
    ASSERT_TRUE(box) << GameReport();
    Window owner = Eventually([&] { return x_->TransientFor(*box); }, [&](Window w) { return w == window_; });
    EXPECT_EQ(owner, window_) << "the box does not belong to the game window";
    for (long state : x_->Property(*box, "_NET_WM_STATE"))
        EXPECT_NE(x_->AtomName(state), "_NET_WM_STATE_ABOVE") << "the box is kept above every application";

    // So it was from the moment it first showed: sized, placed, and the game's.
    std::optional<FirstMap> first = FirstMapOf(*box);
    ASSERT_TRUE(first) << "the box's first map was not seen";
    std::optional<WindowGeometry> g = WaitForGeometry(*x_, *box, [&](const WindowGeometry& now) {
        return now.width >= kBoxWidthForCaption &&
               SizedAndPlaced(first->width, first->height, first->x, first->y)(now);
    });
    ASSERT_TRUE(g);
    EXPECT_GE(g->width, kBoxWidthForCaption) << "a title bar would cut the caption \"" << kBoxCaption << "\"";
    // SDL makes every window transient for the root at first: the owner is
    // right at the first map only if the property did not change after it.
    EXPECT_NE(first->Had("WM_TRANSIENT_FOR"), false) << "the box first showed as a window of its own";
    EXPECT_FALSE(first->ChangedSince("WM_TRANSIENT_FOR")) << "the box was given its owner only after it showed";
    EXPECT_EQ(first->width, g->width);
    EXPECT_EQ(first->height, g->height);
    EXPECT_EQ(first->x, g->rootX);
    EXPECT_EQ(first->y, g->rootY);
}

TEST_F(GameWindow, CarriesItsIcon) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // A taskbar looks for the icon when the window first shows.
    std::optional<FirstMap> first = FirstMapOf(window_);
    ASSERT_TRUE(first) << "the window's first map was not seen";
    EXPECT_NE(first->Had("_NET_WM_ICON"), false) << "the window first showed without its icon";
    std::vector<long> icon = Eventually([&] { return x_->Property(window_, "_NET_WM_ICON"); },
                                        [](const std::vector<long>& i) { return i.size() >= 2 + 64 * 64; });
    ASSERT_GE(icon.size(), 2u) << "no _NET_WM_ICON on the game window";
    EXPECT_EQ(icon[0], 64);
    EXPECT_EQ(icon[1], 64);
    EXPECT_GE(icon.size(), 2u + 64 * 64);
}

// No window manager here: nobody but the game hands the keyboard on.
TEST_F(GameWindow, AfterBothHelpBoxesCloseWithReturnTheKeysSteerTheShipAgain) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
    std::optional<Window> previous;
    for (int i = 0; i < 2; ++i) {
        std::optional<Window> box = WaitForHelpBox(previous ? std::vector<Window>{*previous} : std::vector<Window>{});
        ASSERT_TRUE(box) << "help box " << i + 1 << " did not open" << GameReport();
        // Typed where the keyboard is: the game put it on the box.
        std::optional<std::string> failure = RunTool({"xdotool", "key", "Return"});
        ASSERT_FALSE(failure) << *failure;
        ASSERT_TRUE(WaitUntilGone(*box)) << "help box " << i + 1 << " did not close on Return" << GameReport();
        previous = box;
    }
    std::optional<std::string> failure = RunTool({"xdotool", "key", "6"});
    ASSERT_FALSE(failure) << *failure;
    Problems left = WaitUntil(kShipArea, ShipAt(10));
    EXPECT_TRUE(left.empty()) << "the keyboard did not come back to the game" << Describe(left) << GameReport();
}

TEST_F(GameWindow, WindowsDestroyedFromOutsideCountAsClosed) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_NO_FATAL_FAILURE(Click(window_, kButton.x + kButton.width / 2, kButton.y + kButton.height / 2));
    std::optional<Window> box = WaitForHelpBox({});
    ASSERT_TRUE(box) << GameReport();
    x_->DestroyWindow(*box);  // as `xdotool windowclose` does
    std::optional<Window> second = WaitForHelpBox({*box});
    ASSERT_TRUE(second) << "the second box did not follow the destroyed first" << GameReport();
    x_->DestroyWindow(*second);
    ASSERT_TRUE(WaitUntilGone(*second));
    // The game goes on without its boxes: the keys steer again.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"6"}));
    Problems left = WaitUntil(kShipArea, ShipAt(10));
    ASSERT_TRUE(left.empty()) << "after both boxes were destroyed a 6 did not move the ship:" << Describe(left)
                              << GameReport();

    x_->DestroyWindow(window_);
    std::optional<ExitStatus> status = game_->WaitFor(kExit);
    ASSERT_TRUE(status) << "the game did not end when its window was destroyed" << GameReport();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

// ---- Screens of many sizes, densities and depths -------------------------------

struct ScreenCase {
    const char* name;
    std::vector<std::string> screen;
    int scale;           // window pixels per scene pixel
    int rootX, rootY;    // where the client area lands
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class GameOnScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(GameOnScreen, ScalesAndPlacesTheWindowToFit) {
    const ScreenCase& c = GetParam();
    PrivateXServer server;
    if (std::optional<std::string> why = server.Start(c.screen)) GTEST_SKIP() << *why;
    std::unique_ptr<MapWatch> watch = MapWatch::Start(server.Name().c_str());
    ASSERT_TRUE(watch);
    ChildProcess game({KELVARO_BINARY}, server.GameEnvironment());
    ASSERT_TRUE(game.Started()) << game.StartError();
    std::unique_ptr<XClient> x;
    std::optional<Window> w;
    ASSERT_NO_FATAL_FAILURE(server.ConnectAndWaitForGameWindow(game, x, w));
    // Scaled and placed from the moment it first shows, and so it stays.
    std::optional<FirstMap> first = watch->WaitForFirstMap(*w, Clock::now() + kReaction);
    ASSERT_TRUE(first) << "the window's first map was not seen";
    EXPECT_EQ(first->width, c.scale * kClientWidth) << "at its first map";
    EXPECT_EQ(first->height, c.scale * kClientHeight) << "at its first map";
    EXPECT_EQ(first->x, c.rootX) << "at its first map";
    EXPECT_EQ(first->y, c.rootY) << "at its first map";
    std::optional<WindowGeometry> g =
        WaitForGeometry(*x, *w, SizedAndPlaced(c.scale * kClientWidth, c.scale * kClientHeight, c.rootX, c.rootY));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, c.scale * kClientWidth);
    EXPECT_EQ(g->height, c.scale * kClientHeight);
    EXPECT_EQ(g->rootX, c.rootX);
    EXPECT_EQ(g->rootY, c.rootY);

    // The game shows, its title or (after the first submarine) the scene:
    // the window's pixels are not left black.
    auto gameShows = [](const std::optional<Rgb>& seen) {
        return seen && (IsTitleGround(*seen) || *seen == kWindowColour);
    };
    std::optional<Rgb> seen = Eventually(
        [&]() -> std::optional<Rgb> {
            std::optional<Screenshot> shot = x->Grab(*w, c.scale * 5, c.scale * 5, 1, 1);
            if (!shot) return std::nullopt;
            return shot->At(c.scale * 5, c.scale * 5);
        },
        gameShows, 12s);
    EXPECT_TRUE(gameShows(seen)) << "the window shows neither the title nor the scene: at (" << c.scale * 5 << ","
                                 << c.scale * 5 << ") it shows "
                                 << (seen ? ::testing::PrintToString(*seen) : std::string("nothing that can be read"));
    ASSERT_TRUE(game.Running()) << "the game ended by itself; its stderr: " << game.Errors();

    x->RequestClose(*w);
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << "; its stderr: " << game.Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GameOnScreen,
    ::testing::Values(ScreenCase{"Dense4K", {"-screen", "0", "3840x2160x24", "-dpi", "192"}, 2, 339, 193},
                      ScreenCase{"DenseFullHD", {"-screen", "0", "1920x1080x24", "-dpi", "192"}, 1, 339, 193},
                      ScreenCase{"Small", {"-screen", "0", "800x600x24"}, 1, 0, 0},
                      ScreenCase{"Depth30", {"-screen", "0", "1600x1200x30"}, 1, 339, 193},
                      ScreenCase{"Depth16", {"-screen", "0", "1600x1200x16"}, 1, 339, 193},
                      // As a remote display is: no shared memory with the server.
                      ScreenCase{"NoSharedMemory", {"-screen", "0", "1600x1200x24", "-extension", "MIT-SHM"}, 1, 339,
                                 193}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// A screen whose pixels nothing can show: said in one line, status 1.
TEST(GameOnAnEightBitScreen, SaysSoOnOneLineAndExitsWithStatus1) {
    PrivateXServer server;
    if (std::optional<std::string> why = server.Start({"-screen", "0", "1280x1024x8"})) GTEST_SKIP() << *why;
    ChildProcess game({KELVARO_BINARY}, server.GameEnvironment());
    ASSERT_TRUE(game.Started()) << game.StartError();
    ExpectOneLineErrorAndStatus1(game, "kelvaro: cannot show the game", "the game still runs on a screen it cannot show");
}

}  // namespace
}  // namespace window_test
