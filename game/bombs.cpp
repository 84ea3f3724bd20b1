// Bombs: the bomb mover's passes and the bomb step.
#include "sail.h"

namespace sail {

Bomberthread* BombMover = nullptr;

namespace {

// Puts the score back to ScoreReset if it is out of range. A compare-and-swap, so
// that a drop or a hit at the same moment is not lost.
void KeepScoreInRange() {
    int s = Score;
    while (!ScoreInRange(s) && !Score.compare_exchange_weak(s, ScoreReset)) {
    }
}

// One pass: retire, step every live bomb, keep the score in range.
// Returns whether a step was handed to the window.
bool BombPass() {
    if (RetirePending == 1) {
        int r = RetireSlot;
        BombSink[r] = 0;
        BombLive[r] = 0;
        BombCount -= 1;  // its last picture stays in the sea
    }
    RetirePending = 0;
    bool handed = false;
    for (CurBomb = 1; CurBomb <= LastBombSlot; ++CurBomb) {
        if (BombLive[CurBomb] != 1) continue;
        Form1->Timer1.SetEnabled(true);
        Form1->Timer1.WaitUntilDisabled();
        handed = true;
        if (BombSink[CurBomb] > BottomSink) {
            RetirePending = 1;
            RetireSlot = CurBomb.load();
        }
    }
    KeepScoreInRange();  // the label keeps the old value
    return handed;
}

// Called by the thread that changes the state, to wake the mover or not.
bool BombPassHasWork() { return BombInWater() || !ScoreInRange(Score); }

}  // namespace

void Bomberthread::Execute() {
    do {
        int seen = StateChanges.Value();
        // With no bomb in the water, sleep until a change gives this pass
        // work: a drop, or a score out of range.
        if (!BombPass() && StopFlag != 1) StateChanges.WaitForChangeFrom(seen, BombPassHasWork);
    } while (StopFlag != 1);
}

void TForm1::Timer1Timer() {
    Trace("bomb-step");
    int b = CurBomb;
    // A bomb that an explosion took out of play while this step waited is gone.
    if (BombLive[b] == 1) {
        Canvas.Brush.Color = clAqua;
        Canvas.Brush.Style = bsSolid;
        Canvas.Pen.Color = clAqua;
        TRect old = BombBox(b);
        Canvas.Ellipse(old.Left, old.Top, old.Right, old.Bottom);
        BombSink[b] += BombSinkStep;
        Canvas.Brush.Style = bsSolid;
        Canvas.Brush.Color = clBlack;
        TRect now = BombBox(b);
        Canvas.Ellipse(now.Left, now.Top, now.Right, now.Bottom);
        StateChanges.Bump();
    }
    Timer1.SetEnabled(false);  // last: releases the bomb mover
}

}  // namespace sail
