// The game state shared by the window and the workers.
#include <string>

#include "sail.h"

namespace sail {

// Holds the tables and counters the UI thread and the workers share, and works out the rest from
// them on demand: whether a slot is live, and the boxes used for painting and for the hit test.
// Nothing here locks, so an answer can be out of date as soon as it is returned.
Shared BombLive[Slots + 1], BombX[Slots + 1], BombY[Slots + 1], BombSink[Slots + 1];
Shared SubLive[Slots + 1], SubX[Slots + 1], SubY[Slots + 1];
Shared Score, BombCount, SpawnDepth, StopFlag, CurBomb, CurSub, HitSub, HitBomb, RetirePending, RetireSlot;
TChangeCounter StateChanges;

void ClearGameState() {
    for (int s = 1; s <= Slots; ++s) {
        BombLive[s] = 0, BombX[s] = 0, BombY[s] = 0, BombSink[s] = 0;
        SubLive[s] = 0, SubX[s] = 0, SubY[s] = 0;
    }
    for (Shared* v : {&Score, &BombCount, &SpawnDepth, &StopFlag, &CurBomb, &CurSub, &HitSub, &HitBomb,
                      &RetirePending, &RetireSlot})
        *v = 0;
}

void ShowScore() { Form1->Label3.SetCaption("Score:" + std::to_string(Score.load())); }

bool BombInWater() {
    for (int s = 1; s <= Slots; ++s)
        if (BombLive[s] == 1) return true;
    return false;
}

bool SubmarineInSea() {
    for (int s = 1; s <= Slots; ++s)
        if (SubLive[s] == 1) return true;
    return false;
}

TRect BombBox(int slot) {
    // BombX and BombY keep the hull's place at the drop, so only the sink moves the box: hull 368,
    // 336 with sink 20 gives left 428, top 386.
    int left = BombX[slot] + BombOffsetX, top = BombY[slot] + BombOffsetY + BombSink[slot];
    return {left, top, left + BombSize, top + BombSize};
}

TRect SubBox(int slot) { return {SubX[slot], SubY[slot], SubX[slot] + SubLength, SubY[slot] + SubHeight}; }

TRect BlastBox(int subX, int subY) {
    int left = subX - BlastReach, top = subY - BlastReach;
    return {left, top, left + BlastSize, top + BlastSize};
}

}  // namespace sail
