// The keys: any key ends the title, 4 and 6 steer, 5 drops a bomb; and
// the help button's two boxes.
#include <memory>
#include <stdexcept>

#include "game_fixture.h"

using namespace sail;

namespace {

struct MoveCase {
    const char* name;
    std::string keys;
    int shift;  // of every ship part
};

class ShipKeys : public GameTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ShipKeys, MoveTheFiveShipPartsTogetherAndNothingElse) {
    const MoveCase& c = GetParam();
    Keys(100, c.keys);
    RunUntil(100);
    TShape* ship[] = {&Form1->Shape1, &Form1->Shape5, &Form1->Shape6, &Form1->Shape7, &Form1->Shape8};
    int start[] = {368, 432, 408, 392, 456};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ship[i]->Left(), start[i] + c.shift) << "ship part " << i;
    EXPECT_EQ(Form1->Shape1.Top(), 336);
    EXPECT_EQ(Form1->Shape2.Left(), 928);  // sun
    EXPECT_EQ(Form1->Shape3.Left(), 0);    // sky
    EXPECT_EQ(Form1->Shape4.Left(), 0);    // sea
    EXPECT_FALSE(Form1->Image1.Visible());
    EXPECT_TRUE(Form1->Button1.Visible());
    // The hull is painted where it now is.
    if (368 + c.shift < 0 || 369 + c.shift >= 1073) return;  // off the window
    EXPECT_COLOR(Pixel(368 + c.shift, 345), clBlack);
    EXPECT_COLOR(Pixel(369 + c.shift, 345), clMoneyGreen);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShipKeys,
                         ::testing::Values(MoveCase{"Right", "6", 10}, MoveCase{"TwiceRight", "66", 20},
                                           MoveCase{"Left", "4", -10}, MoveCase{"RightThenLeft", "64", 0},
                                           MoveCase{"OtherKeys", "a7\x1b 9", 0}, MoveCase{"Return", "\r", 0},
                                           MoveCase{"FarOffTheLeftEdge", std::string(50, '4'), -500},
                                           MoveCase{"PastTheRightEdge", std::string(70, '6'), 700},
                                           MoveCase{"FarOffTheRightEdge", std::string(100, '6'), 1000}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GameTest, DropTakesTheLowestFreeSlotAndCostsFive) {
    Key(100, '6');
    Key(100, '5');
    RunUntil(100);
    EXPECT_EQ(BombLive[1], 1);
    EXPECT_EQ(BombX[1], 378);
    EXPECT_EQ(BombY[1], 336);
    EXPECT_EQ(BombSink[1], 0);
    EXPECT_EQ(BombCount, 2);
    EXPECT_EQ(Score, 15);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:15");
    // The bomb keeps the Left it had at the drop.
    Keys(150, "44");
    Key(150, '5');
    RunUntil(150);
    EXPECT_EQ(BombX[1], 378);
    EXPECT_EQ(BombX[2], 358);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:10");
}

TEST_F(GameTest, NineBombsInTheWaterRefuseTheTenth) {
    Keys(100, "555555555");
    RunUntil(100);
    EXPECT_EQ(LiveBombs(), 9);
    EXPECT_EQ(BombCount, 10);
    int score = Score;
    Key(150, '5');
    RunUntil(150);
    EXPECT_EQ(LiveBombs(), 9);
    EXPECT_EQ(BombLive[10], 0);
    EXPECT_EQ(BombCount, 10);
    EXPECT_EQ(Score, score);
}

TEST_F(GameTest, HelpShowsTwoBoxesInTurnWhileTheGameGoesOn) {
    ClickHelp(7000);
    backend->CloseMessageBoxAt(8000);
    backend->CloseMessageBoxAt(9000);
    Key(7500, '6');  // the window takes no input while a box is open
    int xAtClick = 0, xWhileOpen = 0;
    At(7000, [&] { xAtClick = SubX[1]; });
    At(7500, [&] { xWhileOpen = SubX[1]; });
    RunUntil(9500);
    ASSERT_EQ(backend->Boxes.size(), 2u);
    EXPECT_EQ(backend->Boxes[0].Text, "Use Keys 4 and 6 to Move");
    EXPECT_EQ(backend->Boxes[1].Text, "Use Key 5 to Drop a Bomb");
    for (const auto& box : backend->Boxes) EXPECT_EQ(box.Caption, "Kelvaro by Ostrevan(2003)");
    EXPECT_EQ(backend->Boxes[0].OpenedAt, 7000000);
    EXPECT_EQ(backend->Boxes[0].ClosedAt, 8000000);
    EXPECT_EQ(backend->Boxes[1].OpenedAt, 8000000);
    EXPECT_EQ(backend->Boxes[1].ClosedAt, 9000000);
    EXPECT_LT(xWhileOpen, xAtClick - 250);  // the submarine kept moving behind the box
    EXPECT_EQ(Form1->Shape1.Left(), 368);
}

TEST_F(GameTest, KeysReachTheWindowWhileTheButtonHasTheFocus) {
    ClickHelp(7000);  // clicking gives the button the focus
    RunUntil(7000);
    ASSERT_TRUE(Form1->Button1.Focused());
    Key(7100, '6');
    RunUntil(7100);
    EXPECT_EQ(Form1->Shape1.Left(), 378);
    // Space and Return click the focused button, after the window saw them.
    // (A Return scripted before Space's boxes are closed would close one.)
    Key(7200, ' ');
    RunUntil(7200);
    EXPECT_EQ(backend->Boxes.size(), 2u + 2u);
    Key(7300, '\r');
    RunUntil(7300);
    EXPECT_EQ(backend->Boxes.size(), 2u + 2u + 2u);
}

constexpr auto Down = TKeyAction::Down, Repeat = TKeyAction::Repeat, Up = TKeyAction::Up;

// Space held on the focused button: the button is clicked when Space
// comes up, not while it is down.
TEST_F(GameTest, HeldSpaceClicksTheFocusedButtonWhenItComesUp) {
    ClickHelp(7000);
    RunUntil(7000);
    ASSERT_TRUE(Form1->Button1.Focused());
    ASSERT_EQ(backend->Boxes.size(), 2u);
    KeyAt(7100, TKey::Space, Down);
    KeyAt(7200, TKey::Space, Repeat);
    KeyAt(7300, TKey::Space, Up);
    RunUntil(7250);
    EXPECT_EQ(backend->Boxes.size(), 2u) << "clicked while Space was down";
    RunUntil(7300);
    ASSERT_EQ(backend->Boxes.size(), 4u);
    EXPECT_EQ(backend->Boxes[2].OpenedAt, 7300000);
}

// While a box is open the keys are the box's: Return and Space close it,
// pressed afresh, and the Space that closed the last box clicks nothing
// when it comes up in the window.
TEST_F(GameTest, KeysCloseBoxesPressedAfreshAndTheirSpaceClicksNothing) {
    ClickHelp(7000);  // the first box; the button has the focus
    KeyAt(7100, TKey::Return, Down);  // closes it: the second opens
    KeyAt(7150, TKey::Return, Repeat);  // held into the second, which stays
    KeyAt(7160, TKey::Return, Up);
    Key(7170, '6');  // the box's, not the ship's
    KeyAt(7200, TKey::Space, Down);  // closes the second
    KeyAt(7300, TKey::Space, Up);
    backend->CloseWindowAt(60000);  // a box left open would run the game on past any limit
    RunUntil(7400);
    ASSERT_EQ(backend->Boxes.size(), 2u);
    EXPECT_EQ(backend->Boxes[0].ClosedAt, 7100000);
    EXPECT_EQ(backend->Boxes[1].ClosedAt, 7200000);
    EXPECT_TRUE(Form1->Button1.Focused());
    EXPECT_EQ(Form1->Shape1.Left(), 368);
}

// Keys by their place, as a desktop reports them: the keypad's and the
// arrows steer and drop as 4, 5 and 6, held or not; a shortcut plays no part.
TEST_F(GameTest, TheKeypadAndTheArrowsPlayAndShortcutsDoNot) {
    KeyAt(100, TKey::Right, Down);
    KeyAt(100, TKey::Right, Repeat);
    KeyAt(100, TKey::Right, Up);
    KeyAt(100, TKey::Pad4, Down);
    KeyAt(100, TKey::Down, Down);
    KeyAt(100, TKey::Pad5, Repeat);
    KeyAt(100, TKey::Top5, Down, kModCtrl);
    KeyAt(100, TKey::Top6, Down, kModAlt);
    KeyAt(100, TKey::Left, Down, kModSuper);
    RunUntil(100);
    EXPECT_EQ(Form1->Shape1.Left(), 378);
    EXPECT_EQ(LiveBombs(), 2);
}

// A UI handler that fails: the application shows what went wrong in a
// box captioned with its title, and the game goes on.
struct FailureCase {
    const char* name;
    std::function<void(GameTest&, TMillis)> fail;  // makes a handler throw at a moment
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailingHandler : public GameTest, public ::testing::WithParamInterface<FailureCase> {
public:
    using GameTest::At;
    using GameTest::ClickHelp;
};

TEST_P(FailingHandler, ShowsTheFailureInABoxAndTheGameGoesOn) {
    Key(0, 'x');  // the help button shows
    PlaceSubmarine(5900, 2, 1075, 500);
    GetParam().fail(*this, 6000);
    Key(6100, '5');
    RunUntil(6100);
    ASSERT_EQ(backend->Boxes.size(), 1u);
    EXPECT_EQ(backend->Boxes[0].Text, "the handler failed");
    EXPECT_EQ(backend->Boxes[0].Caption, "Kelvaro by Ostrevan(2003)");
    EXPECT_EQ(backend->Boxes[0].OpenedAt, 6000000);
    // Bombs still sink, submarines still cross, keys still steer.
    int x = SubX[2];
    Key(6150, '6');
    RunUntil(6400);
    EXPECT_GT(BombSink[1], 0);
    EXPECT_LT(SubX[2], x);
    EXPECT_EQ(Form1->Shape1.Left(), 378);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingHandler,
    ::testing::Values(
        FailureCase{"AnEvent",
                    [](GameTest& g, TMillis ms) {
                        static_cast<FailingHandler&>(g).At(ms, [] { throw std::runtime_error("the handler failed"); });
                    }},
        FailureCase{"AButtonClick",
                    [](GameTest& g, TMillis ms) {
                        auto& t = static_cast<FailingHandler&>(g);
                        t.At(0, [] { Form1->Button1.OnClick = [] { throw std::runtime_error("the handler failed"); }; });
                        t.ClickHelp(ms);
                    }},
        FailureCase{"ATimerStep",
                    [](GameTest&, TMillis) {
                        // The first spawn, due at 6000, fails after releasing its worker.
                        Form1->Timer2.OnTimer = [] {
                            Form1->Timer2.SetEnabled(false);
                            throw std::runtime_error("the handler failed");
                        };
                    }}),
    [](const auto& info) { return info.param.name; });

// A desktop whose first message box cannot be opened.
class BoxFailsOnce : public THeadlessBackend {
public:
    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        if (!failed_) {
            failed_ = true;
            throw TPlatformError("the box cannot be opened");
        }
        THeadlessBackend::OpenMessageBox(caption, text);
    }

private:
    bool failed_ = false;
};

class FirstBoxFails : public GameTest {
protected:
    void SetUp() override {
        auto failing = std::make_unique<BoxFailsOnce>();
        backend = failing.get();
        Application.Initialize(std::move(failing));
        Application.Title = ApplicationTitle;
        Application.CreateForm(Form1);
    }
};

// The help box that never opened is told of in the next box; once that is
// closed, the window listens to the keys again.
TEST_F(FirstBoxFails, TheWindowStillTakesKeysAfterwards) {
    Key(0, 'x');  // the help button shows
    ClickHelp(6000);
    // A game that thinks a box is open runs on past any limit; this ends it.
    backend->CloseWindowAt(60000);
    RunUntil(6000);
    ASSERT_EQ(backend->Boxes.size(), 1u);
    EXPECT_EQ(backend->Boxes[0].Text, "the box cannot be opened");
    EXPECT_NE(backend->Boxes[0].ClosedAt, kNever);
    Keys(6100, "65");
    RunUntil(6100);
    EXPECT_EQ(Form1->Shape1.Left(), 378);
    EXPECT_EQ(BombLive[1], 1);
}

}  // namespace
