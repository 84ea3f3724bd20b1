// The backend in a browser, in two builds. With threads (the page
// cross-origin isolated): the game's UI thread is a worker (main runs on a
// thread of its own) and sleeps on a futex as on the desktop, and a worker
// that owns the canvas paints it. Without (KELVARO_WEB_THREADS=OFF, for
// pages that cannot be isolated): main runs on the page's own thread and
// sleeps by going back to the browser, the game's workers are fibers it
// runs in turn (web_wait.h), and the page's thread paints the canvas. In
// both, the page hands the UI thread input through the event queue
// (web_page_link.h) and it hands frames to the painter through a shared
// picture (web_frame_share.h), copied at the painter's next display frame.
// Boxes are the page's <dialog>s; the game goes on behind them.
//
// Features:
//  [x] Canvas: the surface on one canvas, changed rectangles at the painter's next display frame (web_painter.js)
//  [x] Canvas: a lost and restored canvas repainted by its painter
//  [x] Room: the canvas holds the device pixels of its box; the scene fitted in them, black around (scene_view.h)
//  [x] Refit: a resize, a turn, a zoom, another density or full screen fits the scene anew
//  [x] Icon: the window's icon as the tab's; the tab's title stays the page's, the game's name
//  [x] Labels: a label's new text (the score) read out by screen readers (the page's live region)
//  [x] Keys: typed characters, Return, Tab, Space, Backspace, Escape, by KeyboardEvent.code (web_keys.h)
//  [x] Keys: 4, 5, 6 by place (top row or keypad, Num Lock on or off), and the arrows
//  [x] Keys: chords with Ctrl, Alt or Meta left to the browser
//  [x] Mouse: the left button and taps, at the room's pixel, mapped to the scene as the UI thread takes them
//  [x] Pads: the Gamepad API's standard mapping or unmapped, read once a display frame while connected (web_pads.h)
//  [x] Touch: four buttons beside the scene on a touch screen, as a pad of their own (page/page.js)
//  [x] Boxes: nested modal <dialog>s, closed by OK, Return, Space or Escape
//  [x] Waits: exact, in fractions of a millisecond, on one clock shared with the workers
//  [x] Waits without threads: a timer aimed short, the rest by messages to itself (web_sleep.js)
//  [x] Failures: one sentence on the page (page/page.js)
//  [x] First frame: workers held until it is handed over, the title decoded by the browser meanwhile (web_jpeg.cpp)
//  [x] Builds: with threads on an isolated page, else without, each fetching only its own files (page/index.html)
//  [x] Painter: a worker owning an OffscreenCanvas with threads; the page's thread without, or where it cannot
//  [ ] Alarms (clock.h, TAlarm): a worker arming a timer wakes the UI thread instead
//  [ ] End signals, a window closed from outside: closing the tab ends the game with the page
//  [ ] Mouse: the right and middle buttons, the wheel; keys beyond those above
//  [ ] Without threads: the workers run only between the UI's steps, never beside them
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
