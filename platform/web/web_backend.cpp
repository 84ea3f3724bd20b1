// The backend in a browser. The page's own thread must never block, so the
// game's UI thread is a worker (main runs on a thread of its own): it
// sleeps on a futex as on the desktop, the page hands it input through the
// event queue (web_page_link.h), and it hands frames to the canvas's
// painter through a shared picture (web_frame_share.h): a worker that owns
// the canvas wakes on it and copies what changed at its next display
// frame. Boxes are the page's <dialog>s; the game goes on behind them.
//
// Implemented features:
//  - one canvas on the page showing the surface, its changed rectangles
//    copied at the painter's next display frame, no message per frame
//    (web_painter.js); the canvas holds the device pixels of the box the
//    page gives it (page/page.js, web_page.js), and the core's scene view
//    (scene_view.h) shows the scene in them, black around it; a new box (a
//    resize, a turn, a zoom, another density, full screen) fits it anew;
//    the window's icon as the tab's; the tab's title stays the page's,
//    the game's name; a label's new text (the score) read out by screen
//    readers (the page's live region)
//  - keys by KeyboardEvent.code through the input policy (web_keys.h):
//    typed characters, Return, Tab, Space, Backspace and Escape; 4, 5 and 6
//    by their place (top row or keypad, Num Lock on or off) and the arrows;
//    chords with Ctrl, Alt or Meta left to the browser; the left mouse
//    button and taps, at the room's pixel under them, mapped to the scene
//    by the view as the UI thread takes them (web_input.js); a lost and
//    restored canvas repainted by its painter
//  - gamepads, of the Gamepad API's standard mapping or unmapped (by the
//    usual layout), looked for as the game starts and at each gesture
//    until one is seen, read once a display frame while one is connected,
//    and on a touch screen four buttons
//    beside the scene (page/page.js) as a pad of their own with the
//    mapping's left, south and right: the core's pad rules (gamepad.h)
//    steer, drop, repeat and close boxes (web_input.js, web_pads.h)
//  - help boxes as the page's <dialog>s, nested, closed by OK, Return,
//    Space or Escape; shown modal, so the page under them takes no tap
//  - exact waits: the UI thread sleeps on a futex with a timeout in
//    fractions of a millisecond, on one clock shared with the workers
//  - a failure inside the game as one sentence on the page (page/page.js)
//  - a quick first frame: the threads the window starts as it is created
//    wait until its first frame is handed over (ThreadsWaitForFirstFrame:
//    each new thread loads the whole game), the title picture is decoded
//    by the browser while the window is built, straight into the picture's
//    memory (web_jpeg.cpp, web_jpeg.js), the painter readies the canvas at
//    the room's size meanwhile, opening the window does not wait for the
//    page, and the page asks for the game's files from its head and
//    registers its service worker only once the title shows (page/)
// Not implemented:
//  - alarms (clock.h, TAlarm): a worker arming a timer wakes the UI thread
//  - end signals and a window closed from outside: closing the tab ends
//    the game with the page
//  - the right and middle mouse buttons, the mouse wheel, keys beyond those
//    above
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "backend.h"
#include "form.h"
#include "scene_view.h"
#include "web.h"
#include "web_frame_share.h"
#include "web_page_link.h"
#include "web_wait.h"

namespace {

// One clock for the UI thread and the workers: a timer armed by a worker
// falls due on the UI thread at the moment the worker meant.
class PageClock : public TClock {
public:
    TMicros Now() const override { return TMicros(kelvaro_now_ms() * 1000.0); }
};

class WebBackend : public TBackend {
public:
    ~WebBackend() override {
        while (!Link().boxes.Empty()) CloseMessageBox();
        CloseWindow();
    }

    TClock& Clock() override { return clock_; }

    // A browser's new thread loads the whole game's code first: the first
    // frame comes sooner without the workers starting beside it.
    bool ThreadsWaitForFirstFrame() const override { return true; }
    TFiberMaker Fibers() const override { return WorkerFibers(); }

    // The page, which the game need not wait for; the first frame, which
    // sizes the picture, is the application's first Present.
    void OpenWindow(TForm& form) override {
        form_ = &form;
        labelsTold_.clear();
        for (const TLabel* label : form.Labels()) labelsTold_.push_back(label->Caption());
        kelvaro_open_window(form.Icon.Pixels, form.Icon.Pixels ? form.Icon.Size : 0);
    }

    // The page keeps the last picture: a game that ended leaves it standing.
    void CloseWindow() override { form_ = nullptr; }

    // Paints what changed into the shared picture, the scene shown in the
    // page's room by the view, and, if no frame waits yet, tells the
    // painter: it shows the picture at its next display frame, at most one
    // frame each, and sleeps while nothing changes. A new room is painted whole.
    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        TellChangedLabels();
        TSize room = RoomFor(surface);
        {
            FrameLock lock(frameShare);
            std::vector<TRect> painted = view_.Show(surface, changed, PictureRoom(frameShare, room));
            if (!AddToFrame(frameShare, painted, view_.SceneInRoom())) return;
        }
        TellPainter(frameShare);
    }

    // A click is mapped from the room to the scene here, by the fit the
    // picture was last painted by: the page's clicks come after the room
    // they were measured in, and a new room's Expose is painted (fitted)
    // before the clicks behind it are taken. A new room is an Expose; one
    // the picture already has needs no repaint (the page tells its first
    // room as the game starts, often before the first frame, which is
    // fitted to it).
    bool PollEvent(TInputEvent& event) override {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        while (link.events.Pop(event)) {
            if (event.kind == TInputEvent::MouseDown || event.kind == TInputEvent::MouseUp) {
                TScenePoint at = view_.ToScene(event.x, event.y);
                event.x = at.X;
                event.y = at.Y;
                return true;
            }
            if (event.kind != TInputEvent::Expose || link.room != TSize{frameShare.width, frameShare.height})
                return true;
        }
        return false;
    }

    void WaitForEvent(TMicros deadline) override {
        PageLink& link = Link();
        for (;;) {
            std::uint32_t seen = link.signal.load();
            {
                std::lock_guard lock(link.mutex);
                if (!link.events.Empty() || link.woken) {
                    link.woken = false;
                    return;
                }
            }
            double ms = INFINITY;
            if (deadline != kNever) {
                TMicros left = deadline - clock_.Now();
                if (left <= 0) return;
                ms = double(left) / 1000.0;
            }
            // Returns at once if a push or a wake came since `seen`.
            SleepOnWord(link.signal, seen, ms);
        }
    }

    void Wake() override {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        link.woken = true;
        Signal(link);
    }

    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        PageLink& link = Link();
        int number = 0;
        {
            std::lock_guard lock(link.mutex);
            number = link.boxes.Open();
        }
        kelvaro_open_box(number, caption.c_str(), text.c_str());
    }

    // The box on top goes; if the player has not closed it, the page does.
    void CloseMessageBox() override {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        if (link.boxes.Empty()) return;
        kelvaro_close_box(link.boxes.Newest());
        link.boxes.CloseNewest(link.events);
        Signal(link);
    }

private:
    // A label whose text changed since the window opened, or since it was
    // last told, is told to the page, which has it read out: what the
    // picture shows of it (the score), a screen reader cannot see.
    void TellChangedLabels() {
        if (!form_) return;
        std::vector<const TLabel*> labels = form_->Labels();
        for (std::size_t i = 0; i < labels.size() && i < labelsTold_.size(); ++i) {
            if (labels[i]->Caption() == labelsTold_[i]) continue;
            labelsTold_[i] = labels[i]->Caption();
            kelvaro_label_changed(strdup(labelsTold_[i].c_str()));
        }
    }

    // The page's room, or the scene's own size until the page has measured it.
    static TSize RoomFor(const TSurface& scene) {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        return link.room.Width > 0 ? link.room : TSize{scene.Width(), scene.Height()};
    }

    PageClock clock_;
    TForm* form_ = nullptr;
    std::vector<std::string> labelsTold_;  // each label's text as last told to the page
    // The UI thread's alone: it paints by it (with the picture's lock held)
    // and maps clicks by it; the page's thread never touches it.
    TSceneView view_;
};

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<WebBackend>(); }
