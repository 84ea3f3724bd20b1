// Gamepads in the whole game: the d-pad and the stick steer, a held side
// repeats, the south button drops, Start asks for help and closes the boxes
// with the south button, and any button ends the title.
#include "game_fixture.h"

using namespace sail;

namespace {

constexpr int kShipLeft = 368;

class Pads : public GameTest {
protected:
    void Press(TMillis ms, unsigned buttons, int pad = 1) { backend->PadAt(ms, pad, {buttons, 0}); }
    void Release(TMillis ms, int pad = 1) { backend->PadAt(ms, pad, {}); }
};

TEST_F(Pads, TheDpadAndTheStickSteerAndTheSouthButtonDrops) {
    Press(100, kPadRight);
    Release(150);
    backend->PadAt(200, 2, {0, 0.9f});  // a second pad's stick
    Release(250, 2);
    backend->PadAt(300, 2, {0, -1});
    Release(350, 2);
    Press(400, kPadSouth);
    Release(450);
    RunUntil(500);
    EXPECT_EQ(Form1->Shape1.Left(), kShipLeft + 10);
    EXPECT_EQ(BombLive[1], 1);
    EXPECT_EQ(BombX[1], kShipLeft + 10);
    EXPECT_EQ(Score, 15);
}

TEST_F(Pads, ASideHeldForASecondRepeatsAsAHeldKey) {
    Press(100, kPadLeft);
    Release(1100);
    RunUntil(1200);
    // One step at once, then one at 600 ms and every 33 1/3 ms up to 1100.
    EXPECT_EQ(Form1->Shape1.Left(), kShipLeft - 10 * (1 + 16));
    EXPECT_EQ(Form1->Shape5.Left(), 432 - 10 * (1 + 16));
}

TEST_F(Pads, AnyButtonEndsTheTitleWithoutPlaying) {
    Press(100, kPadEast);
    RunUntil(100);
    EXPECT_FALSE(Form1->Image1.Visible());
    EXPECT_TRUE(Form1->Button1.Visible());
    EXPECT_EQ(Form1->Shape1.Left(), kShipLeft);
    EXPECT_EQ(BombCount, 1);
}

TEST_F(Pads, StartAsksForHelpAndTheSouthButtonOrStartCloseTheBoxes) {
    Press(100, kPadStart);  // over the title: it goes, and the button is pressed
    Release(200);
    Press(300, kPadLeft);  // the window takes no input while a box is open
    Release(400);
    Press(500, kPadSouth);
    Release(600);
    Press(700, kPadStart);
    Release(800);
    Press(900, kPadSouth);  // no box now: a drop
    RunUntil(1000);
    ASSERT_EQ(backend->Boxes.size(), 2u);
    EXPECT_EQ(backend->Boxes[0].Text, "Use Keys 4 and 6 to Move");
    EXPECT_EQ(backend->Boxes[0].OpenedAt, 100000);
    EXPECT_EQ(backend->Boxes[0].ClosedAt, 500000);
    EXPECT_EQ(backend->Boxes[1].OpenedAt, 500000);
    EXPECT_EQ(backend->Boxes[1].ClosedAt, 700000);
    EXPECT_FALSE(Form1->Image1.Visible());
    EXPECT_EQ(Form1->Shape1.Left(), kShipLeft);
    EXPECT_EQ(BombCount, 2);
}

}  // namespace
