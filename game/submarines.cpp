// Submarines: the spawner brings one in every 6 seconds at a depth that
// follows a random walk; the animator moves them 6 pixels left a step.
#include "sail.h"

namespace sail {

Submarinebrain* Spawner = nullptr;
Subanim* Animator = nullptr;

namespace {

void PaintSubmarine(TCanvas& canvas, int x, int y) {
    const int right = x + SubLength, bottom = y + SubHeight, half = SubHeight / 2;
    canvas.Ellipse(x, y, x + SubHeight, bottom);          // rounded left end
    canvas.Rectangle(x + half, y, right - half, bottom);  // body
    canvas.Ellipse(right - SubHeight, y, right, bottom);  // rounded right end
}

}  // namespace

void Submarinebrain::Execute() {
    StartWorker(Animator);
    do {
        Form1->Timer2.SetEnabled(true);
        Form1->Timer2.WaitUntilDisabled();
    } while (StopFlag != 1);
}

void Subanim::Execute() {
    do {
        int seen = StateChanges.Value();
        bool handed = false;
        for (CurSub = 1; CurSub <= Slots; ++CurSub) {
            if (SubLive[CurSub] != 1) continue;
            Form1->Timer3.SetEnabled(true);
            Form1->Timer3.WaitUntilDisabled();
            handed = true;
        }
        // With no submarine in the sea, sleep until one is spawned.
        if (!handed && StopFlag != 1) StateChanges.WaitForChangeFrom(seen, SubmarineInSea);
    } while (StopFlag != 1);
}

void TForm1::Timer2Timer() {
    Trace("spawn-step");
    HideTitle();
    for (int s = 1; s <= LastSpawnSlot; ++s) {
        if (SubLive[s] != 0) continue;
        SubY[s] = SpawnDepth + SubTopBase;
        SubX[s] = SpawnX;
        SubLive[s] = 1;  // last: the slot is now whole for the workers
        SpawnDepth += DepthStep + Random(DepthStepRandom);
        if (SpawnDepth > DepthMax) SpawnDepth = DepthRestart;
        break;
    }
    StateChanges.Bump();
    Timer2.SetEnabled(false);  // last: releases the spawner
}

void TForm1::Timer3Timer() {
    Trace("sub-step");
    int s = CurSub;
    // An explosion may have freed the slot while this step waited: then
    // there is nothing left to move.
    if (SubLive[s] == 1) {
        Canvas.Brush.Color = clAqua;
        Canvas.Pen.Color = clAqua;
        Canvas.Brush.Style = bsSolid;
        // The old picture and a margin of 10 above it and to its left.
        TRect old = SubBox(s);
        Canvas.Rectangle(old.Left - SubEraseMargin, old.Top - SubEraseMargin, old.Right, old.Bottom);
        SubX[s] -= SubStep;
        Canvas.Brush.Color = clSilver;
        Canvas.Pen.Color = clBlack;
        Canvas.Brush.Style = bsSolid;
        PaintSubmarine(Canvas, SubX[s], SubY[s]);
        if (SubX[s] < LeftEdge) SubLive[s] = 0;  // it has left; its picture lies off the window
        StateChanges.Bump();
    }
    Timer3.SetEnabled(false);  // last: releases the animator
}

}  // namespace sail
