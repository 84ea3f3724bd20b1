// Kelvaro: a ship on the water line drops bombs on submarines that cross
// the sea. The window and its handlers run on the UI thread; four workers
// decide what happens next and hand every visible step to the UI thread,
// through a timer each or, for the explosion, the synchronise call.
//
// The game state is plain integer tables indexed by slot 1 to 10, shared by
// all threads without locks: every value is atomic, a slot is published by
// writing its live flag last, and every visible change bumps StateChanges
// so that workers with nothing to do can sleep until something happens.
#pragma once
#include <atomic>
#include <cstdint>

#include "vcl.h"

namespace sail {

inline constexpr const char* ApplicationTitle = "Kelvaro by Ostrevan(2003)";

// ---- The rules and the pace ------------------------------------------------
// Every number the game's rules turn on, in one place. Positions and sizes
// of the scene are the window's description (window.cpp).

// Slots. Both tables run from slot 1 to slot 10 (slot 0 is unused); a loop
// over slots always runs from 1 to one of these.
inline constexpr int Slots = 10;         // the watcher and the animator visit every slot
inline constexpr int LastBombSlot = 9;   // BombCount starts at 1 and drops stop at 10: nine bombs at most
inline constexpr int LastSpawnSlot = 9;  // the spawner leaves slot 10 free

// The pace: each timer's interval is the least time one step takes.
inline constexpr int BombStepMs = 100;     // Timer1: one bomb sinks one step
inline constexpr int SpawnPeriodMs = 6000;  // Timer2: a submarine comes in
inline constexpr int SubStepMs = 10;       // Timer3: one submarine moves one step

// The blast is the same picture painted this many times over...
inline constexpr int BlastRepeats = 5000;
// ...and stays on screen this long from its start. Those repaints once took
// a good part of a second and were the blast's duration; today they take a
// few milliseconds, and a blast nobody sees is no reward. So the screen
// holds it, whatever the processor's speed, and the game stands still.
inline constexpr int BlastShowsMs = 150;

// Moves, in pixels.
inline constexpr int ShipStep = 10;     // a 4 or a 6 moves the ship this far
inline constexpr int BombSinkStep = 2;  // a bomb step
inline constexpr int BottomSink = 365;  // a bomb that has sunk further is retired
inline constexpr int SubStep = 6;       // a submarine step, leftward
inline constexpr int SpawnX = 1075;     // a new submarine's left edge: just right of the sea's end (1073)
inline constexpr int LeftEdge = -50;    // a submarine further left has left the sea

// The pictures. A bomb is a disc BombSize across; its box lies BombOffsetX
// in from the hull's Left and BombOffsetY below the hull's Top at the drop,
// lowered by its sink. A submarine is a capsule SubLength by SubHeight, its
// ends two discs SubHeight across. With the hit margins below, these sizes
// and offsets make the hit window.
inline constexpr int BombOffsetX = 60, BombOffsetY = 30, BombSize = 10;
inline constexpr int SubLength = 50, SubHeight = 10;

// A hit: the bomb's box lies within the submarine's box widened by these
// margins; every comparison is strict.
inline constexpr int HitMarginLeft = 3, HitMarginRight = 6, HitMarginAbove = 5, HitMarginBelow = 4;

// A submarine step paints the sea over the old picture and a margin this
// wide above it and to its left.
inline constexpr int SubEraseMargin = 10;

// The blast: a red disc BlastSize across, reaching BlastReach above and to
// the left of the submarine's top-left corner, with a yellow disc BlastRim
// inside its edge. Painting it out takes the red disc and the submarine's
// box.
inline constexpr int BlastReach = 20, BlastSize = 60, BlastRim = 2;

// The depth walk: a submarine's top is SpawnDepth + SubTopBase, and each
// spawn moves SpawnDepth on by DepthStep plus a draw below DepthStepRandom,
// back to DepthRestart once past DepthMax: tops from 380 to 680.
inline constexpr int SubTopBase = 380;  // 20 pixels below the water line
inline constexpr int DepthStep = 30, DepthStepRandom = 50;
inline constexpr int DepthMax = 300, DepthRestart = 1;

// The score.
inline constexpr int StartScore = 20;
inline constexpr int DropCost = 5;
inline constexpr int HitReward = 10;
inline constexpr int ScoreLowest = 0, ScoreHighest = 250;  // outside, the bomb mover puts it back...
inline constexpr int ScoreReset = 20;                      // ...to this, leaving the label as it was
inline constexpr bool ScoreInRange(int score) { return score >= ScoreLowest && score <= ScoreHighest; }
inline constexpr int StartBombCount = 1;                   // BombCount is one more than the bombs in the water
inline constexpr int BombCountLimit = 10;                  // a drop is refused from here on

// ---- Game state ------------------------------------------------------------

using Shared = std::atomic<std::int32_t>;

extern Shared BombLive[Slots + 1];  // 1 while the slot holds a bomb in the water
extern Shared BombX[Slots + 1];     // hull's Left at the drop
extern Shared BombY[Slots + 1];     // hull's Top at the drop
extern Shared BombSink[Slots + 1];  // pixels sunk since the drop

extern Shared SubLive[Slots + 1];  // 1 while the slot holds a submarine
extern Shared SubX[Slots + 1];     // left edge
extern Shared SubY[Slots + 1];     // top edge

extern Shared Score;
extern Shared BombCount;      // one more than the bombs in the water; drops stop at BombCountLimit
extern Shared SpawnDepth;     // the next submarine's top is SpawnDepth + SubTopBase
extern Shared StopFlag;       // set when the window closes: workers end after their pass
extern Shared CurBomb;        // bomb slot handed to the bomb step
extern Shared CurSub;         // submarine slot handed to the submarine step
extern Shared HitSub;         // submarine slot handed to the explosion
extern Shared HitBomb;        // the bomb that hit it
extern Shared RetirePending;  // a bomb has sunk past the bottom
extern Shared RetireSlot;     // and this is its slot

extern TChangeCounter StateChanges;

void ClearGameState();  // every value back to 0: a new game
void ShowScore();       // the score label reads "Score:" and the score

// Whether any slot is live: a worker whose work needs bombs or submarines
// sleeps through the changes after which these are false.
bool BombInWater();
bool SubmarineInSea();

// The boxes the pictures occupy (right and bottom outside).
TRect BombBox(int slot);
TRect SubBox(int slot);
TRect BlastBox(int subX, int subY);  // the red disc's

// ---- The window ------------------------------------------------------------

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    TShape Shape1;  // hull
    TShape Shape3;  // sky
    TShape Shape4;  // sea
    TShape Shape2;  // sun
    TShape Shape6;  // first funnel
    TShape Shape7;  // deck house
    TShape Shape5;  // second funnel
    TShape Shape8;  // third funnel
    TLabel Label1;  // "Kelvaro"
    TLabel Label2;  // the maker's banner
    TButton Button1;
    TLabel Label3;  // the score
    TImage Image1;  // the title picture
    TTimer Timer1;  // bomb step
    TTimer Timer2;  // spawn step
    TTimer Timer3;  // submarine step

    void FormKeyPress(char& Key) override;
    void FormCreate() override;
    void FormClose() override;
    void Button1Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    void HideTitle();
};

extern TForm1* Form1;

// ---- The workers -----------------------------------------------------------

class Bomberthread : public TThread {  // sinks the bombs and keeps the score in range
protected:
    void Execute() override;
};

class Submarinebrain : public TThread {  // starts the animator, then spawns submarines
protected:
    void Execute() override;
};

class Subanim : public TThread {  // moves the submarines
protected:
    void Execute() override;
};

class Bulletwatch : public TThread {  // finds bombs touching submarines
public:
    void Explode();  // on the UI thread, through the synchronise call

protected:
    void Execute() override;
};

// Each worker as it was started. A worker frees itself when its body ends,
// which happens only as the window goes; the window's destructor, which
// runs after every worker has ended, clears these so none points at a
// freed worker.
extern Bomberthread* BombMover;
extern Submarinebrain* Spawner;
extern Subanim* Animator;
extern Bulletwatch* HitWatcher;

// Creates a worker suspended, stores it, lowers its priority, lets it free
// itself when it ends, and resumes it.
template <class Worker>
void StartWorker(Worker*& variable) {
    auto* worker = new Worker();
    variable = worker;
    worker->Priority = tpLower;
    worker->FreeOnTerminate = true;
    worker->Resume();
}

}  // namespace sail
