// Hits: the watcher tests every submarine against every bomb in the water
// and has the window blow up the ones a bomb touches.
#include "sail.h"

namespace sail {

Bulletwatch* HitWatcher = nullptr;

namespace {

// The bomb's box lies within the submarine's box widened by the hit margins.
bool Touches(int bombSlot, int subSlot) {
    TRect bomb = BombBox(bombSlot), sub = SubBox(subSlot);
    return bomb.Left > sub.Left - HitMarginLeft && bomb.Right < sub.Right + HitMarginRight &&
           bomb.Top > sub.Top - HitMarginAbove && bomb.Bottom < sub.Bottom + HitMarginBelow;
}

}  // namespace

void Bulletwatch::Execute() {
    do {
        int seen = StateChanges.Value();
        for (int i = 1; i <= Slots; ++i) {
            for (int j = 1; j <= Slots; ++j) {
                if (BombLive[j] != 1) continue;
                if (SubLive[i] != 1) continue;  // a free slot, left or blown up, cannot be hit
                if (!Touches(j, i)) continue;
                HitSub = i;
                HitBomb = j;
                Synchronize([this] { Explode(); });
            }
        }
        // Test again as soon as anything has moved; with no bomb in the
        // water nothing can be hit, so sleep until a drop.
        if (StopFlag != 1) StateChanges.WaitForChangeFrom(seen, BombInWater);
    } while (StopFlag != 1);
}

void Bulletwatch::Explode() {
    int i = HitSub, j = HitBomb;
    // The watcher's test again: while the explosion waited, the submarine
    // may have left the sea and its slot been given to a newcomer at the
    // right edge, which no bomb has touched.
    if (BombLive[j] != 1 || SubLive[i] != 1 || !Touches(j, i)) return;
    Trace("explode-begin");
    TMicros began = Application.Now();
    TCanvas& canvas = Form1->Canvas;
    const TRect blast = BlastBox(SubX[i], SubY[i]), sub = SubBox(i), bomb = BombBox(j);
    for (int k = 0; k < BlastRepeats; ++k) {
        canvas.Brush.Color = clRed;
        canvas.Pen.Color = clRed;
        canvas.Brush.Style = bsSolid;
        canvas.Ellipse(blast.Left, blast.Top, blast.Right, blast.Bottom);
        canvas.Brush.Color = clYellow;
        canvas.Pen.Color = clRed;
        canvas.Brush.Style = bsSolid;
        canvas.Ellipse(blast.Left + BlastRim, blast.Top + BlastRim, blast.Right - BlastRim, blast.Bottom - BlastRim);
    }
    Application.HoldScreen(began, BlastShowsMs);  // the game stands still meanwhile
    // Paint out the blast, the rest of the submarine and the bomb that hit it.
    canvas.Brush.Color = clAqua;
    canvas.Pen.Color = clAqua;
    canvas.Ellipse(blast.Left, blast.Top, blast.Right, blast.Bottom);
    canvas.Rectangle(sub.Left, sub.Top, sub.Right, sub.Bottom);
    canvas.Ellipse(bomb.Left, bomb.Top, bomb.Right, bomb.Bottom);
    // The bomb is spent: out of play, and its place in the count given back.
    // Still live, checked above: one that can hit lies far above the depth
    // where the bomb mover retires bombs.
    BombSink[j] = 0;
    BombLive[j] = 0;
    BombCount -= 1;
    SubLive[i] = 0;
    SubX[i] = 0;
    SubY[i] = 0;
    Score += HitReward;
    ShowScore();
    StateChanges.Bump();
    Trace("explode-end");
}

}  // namespace sail
