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

// ---- Game state ------------------------------------------------------------

using Shared = std::atomic<std::int32_t>;

inline constexpr int Slots = 10;  // tables run from slot 1 to slot 10; slot 0 is unused

extern Shared BombLive[Slots + 1];  // 1 while the slot holds a bomb in the water
extern Shared BombX[Slots + 1];     // hull's Left at the drop
extern Shared BombY[Slots + 1];     // hull's Top at the drop
extern Shared BombSink[Slots + 1];  // pixels sunk since the drop

extern Shared SubLive[Slots + 1];  // 1 while the slot holds a submarine
extern Shared SubX[Slots + 1];     // left edge
extern Shared SubY[Slots + 1];     // top edge

extern Shared Score;
extern Shared BombCount;      // one more than the bombs in the water; drops stop at 10
extern Shared SpawnDepth;     // the next submarine's top is SpawnDepth + 380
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

// ---- The window ------------------------------------------------------------

class TForm1 : public TForm {
public:
    TForm1();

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
