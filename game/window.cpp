// The window: its description, start-up, the keys and the help button.
#include <cstdio>
#include <string>

#include "sail.h"
#include "title_picture.h"

namespace sail {

// Lays out the scene, ties the three timers to their step handlers, starts the workers and turns
// key presses into changes of the game state. The constructor clears that state before a worker
// exists; FormCreate then starts the workers and sets the opening count and score. A drop fills a
// slot and bumps StateChanges to wake sleeping workers, and closing the window raises the flag
// that ends their loops.
TForm1* Form1 = nullptr;

namespace {

void Place(TShape& shape, TShapeType type, int left, int top, int width, int height, TColor fill) {
    shape.Shape = type;
    shape.SetBounds(left, top, width, height);
    shape.Brush.Color = fill;
}

void Place(TLabel& label, int left, int top, const std::string& caption, TColor color, const TFont& font) {
    label.SetBounds(left, top, 0, 0);
    label.Color = color;
    label.Font = font;
    label.SetCaption(caption);  // sizes the label to its caption
}

TPicture TitlePicture() {
    TPicture picture;
    std::string error;
    // A failed decode is only reported: the picture goes back as the decoder left it and start-up
    // goes on.
    if (!DecodeJpeg(TitleJpeg, TitleJpegSize, picture, error))
        std::fprintf(stderr, "kelvaro: the title picture cannot be shown: %s\n", error.c_str());
    return picture;
}

}  // namespace

TForm1::TForm1() : TForm(1073, 721) {
    ClearGameState();

    Caption = "Kelvaro - as coded by Corvineth";
    Left = 339, Top = 193;
    Color = clBtnFace;
    Font = {"MS Sans Serif", 11, false, clWindowText};

    // In paint order: each one is painted over those before it.
    Place(Shape3, stRectangle, 0, 8, 1073, 713, clBlue);           // sky
    Place(Shape4, stRectangle, 0, 360, 1073, 361, clAqua);         // sea; its top is the water line
    // The hull ends at 336 + 25 = 361, one pixel below the water line at 360.
    Place(Shape1, stRectangle, 368, 336, 137, 25, clMoneyGreen);   // hull
    Place(Shape2, stCircle, 928, 40, 97, 113, clYellow);           // sun
    Place(Shape6, stRectangle, 408, 296, 17, 25, clRed);           // funnels and deck house
    Place(Shape7, stRectangle, 392, 320, 89, 17, clWhite);
    Place(Shape5, stRectangle, 432, 296, 17, 25, clRed);
    Place(Shape8, stRectangle, 456, 296, 17, 25, clRed);
    Place(Label1, 56, 48, "Kelvaro", clLime, {"Napa Heavy SF", 48, true, clRed});
    Place(Label2, 56, 104, "By Ostrevan (2003)      ", clActiveCaption, {"NevisonCasD", 21, false, clYellow});
    Place(Label3, 24, 424, "Score:", Color, Font);
    Image1.SetBounds(0, 0, 1073, 721);
    Image1.Picture = TitlePicture();
    // Image1 goes in last, so that the title picture covers the whole scene until HideTitle.
    for (TControl* c : std::initializer_list<TControl*>{&Shape3, &Shape4, &Shape1, &Shape2, &Shape6, &Shape7,
                                                         &Shape5, &Shape8, &Label1, &Label2, &Label3, &Image1})
        InsertControl(*c);

    Button1.SetBounds(264, 48, 73, 33);
    Button1.Caption = "Help Me!";
    Button1.OnClick = [this] { Button1Click(); };
    InsertButton(Button1);

    // One tick serves one bomb, so with three in the water each sinks at most once in 300 ms.
    Timer1.Interval = BombStepMs;
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.Interval = SpawnPeriodMs;
    Timer2.OnTimer = [this] { Timer2Timer(); };
#ifdef KELVARO_BENCH_SPAWN_MS
    Timer2.Interval = KELVARO_BENCH_SPAWN_MS;  // bench builds only: fill the sea quickly
#endif
    Timer3.Interval = SubStepMs;
    Timer3.OnTimer = [this] { Timer3Timer(); };
}

TForm1::~TForm1() {
    BombMover = nullptr;
    Spawner = nullptr;
    Animator = nullptr;
    HitWatcher = nullptr;
}

void TForm1::FormCreate() {
    KeyPreview = true;
    // The mover may run before the count and the score are set: the tables are clear, so it finds
    // no bomb, and a score of 0 is in range.
    StartWorker(BombMover);
    BombCount = StartBombCount;
    StartWorker(Spawner);
    StartWorker(HitWatcher);
    Button1.SetVisible(false);
    Image1.SetVisible(true);
    // The label is not refreshed here: it reads just "Score:" until the first drop or hit.
    Score = StartScore;
}

void TForm1::FormClose() { StopFlag = 1; }

// Runs on each key press and each spawn, so the title goes at whichever comes first; later calls
// change nothing.
void TForm1::HideTitle() {
    Image1.SetVisible(false);
    Button1.SetVisible(true);
}

void TForm1::FormKeyPress(char& Key) {
    HideTitle();
    TShape* ship[] = {&Shape1, &Shape5, &Shape6, &Shape7, &Shape8};
    if (Key == '6')
        for (TShape* part : ship) part->SetLeft(part->Left() + ShipStep);
    if (Key == '4')
        for (TShape* part : ship) part->SetLeft(part->Left() - ShipStep);
    if (Key == '5' && BombCount < BombCountLimit) {
        int s = 1;
        while (s <= Slots && BombLive[s] != 0) ++s;  // the lowest free slot
        if (s > Slots) return;
        BombSink[s] = 0;
        BombX[s] = Shape1.Left();
        BombY[s] = Shape1.Top();
        BombCount += 1;
        BombLive[s] = 1;  // last: the slot is now whole for the workers
        // A drop at score 0 gives -5; the bump below then lets the bomb mover put the score back
        // to 20.
        Score -= DropCost;
        ShowScore();
        StateChanges.Bump();
    }
}

void TForm1::Button1Click() {
    ShowMessage("Use Keys 4 and 6 to Move");
    ShowMessage("Use Key 5 to Drop a Bomb");
}

}  // namespace sail
