// The backend in a browser. The page's own thread must never block, so the
// game's UI thread is a worker (main runs on a thread of its own): it
// sleeps on a futex as on the desktop, the page hands it input through the
// event queue, and it hands frames to the canvas's painter through a shared
// picture: a worker that owns the canvas wakes on it and copies what
// changed at its next display frame. Boxes are the page's <dialog>s; the
// game goes on behind them.
//
// Implemented features:
//  - one canvas on the page showing the surface, its changed rectangles
//    copied at the painter's next display frame, no message per frame
//    (web_library.js); the page gives the scene a room (page/page.js),
//    the canvas holds the room's device pixels, and the scene is shown in
//    it by the one rule of scene_scale.h; the window's caption and icon as the tab's title and icon
//  - typed characters, Return, Tab, Space, Backspace and Escape; 4, 5 and 6
//    by their place (top row or keypad, Num Lock on or off); chords with
//    Ctrl, Alt or Meta left to the browser; the left mouse button; a lost
//    and restored canvas repainted by its painter; on a touch screen three
//    buttons that type 4, 5 and 6 (page/page.js)
//  - help boxes as the page's <dialog>s, nested, closed by OK, Return,
//    Space or Escape
//  - exact waits: the UI thread sleeps on a futex with a timeout in
//    fractions of a millisecond, on one clock shared with the workers
//  - a failure inside the game as one sentence on the page (page/page.js)
// Not implemented:
//  - alarms (clock.h, TAlarm): a worker arming a timer wakes the UI thread
//  - end signals and a window closed from outside: closing the tab ends
//    the game with the page
//  - the right and middle mouse buttons, the mouse wheel, keys beyond those
//    above
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

#include "backend.h"
#include "form.h"
#include "scene_scale.h"
#include "web.h"

namespace {

constexpr int kMostRects = 32;  // beyond this, one box around them all

struct Box {
    int number = 0;
    bool closed = false;       // the player pressed OK
    bool closeQueued = false;  // and the application has been told
};

// What the game's UI thread and whoever paints the canvas share, word by
// word: the painter is JavaScript (web_library.js, KelvaroPainter), in a
// worker of its own that owns the canvas or on the page's thread, and
// reads these words at the offsets it names.
struct FrameShare {
    std::atomic<std::int32_t> lock{0};     // 1 while one side reads or writes the picture
    std::atomic<std::int32_t> signal{0};   // bumped when a frame waits to be shown
    std::atomic<std::int32_t> pending{0};  // a frame waits: set by the game, cleared by the painter
    std::int32_t ownCanvas = 0;            // the painter is a worker that owns the canvas
    std::int32_t pixels = 0;               // address of the picture
    std::int32_t width = 0, height = 0;
    std::int32_t count = 0;                // changed rectangles in `rects`
    std::atomic<std::int32_t> shown{0};    // frames the painter has shown
    double lastShownMs = 0;                // when it showed the last, on the page's timeline
    std::int32_t rects[4 * kMostRects] = {};  // left, top, right, bottom each
    std::int32_t scene[4] = {};            // where the scene lies in the picture: left, top, right, bottom
};
static_assert(sizeof(std::atomic<std::int32_t>) == 4 && offsetof(FrameShare, shown) == 32 &&
                  offsetof(FrameShare, lastShownMs) == 40 && offsetof(FrameShare, rects) == 48 &&
                  offsetof(FrameShare, scene) == 48 + 16 * kMostRects,
              "web_library.js reads these words at these offsets");

// Everything the page's thread and the game's threads share. It outlives
// any backend: the page may still call in while the game shuts down.
struct PageLink {
    std::mutex mutex;  // the page holds it only to push; the game never while it sleeps
    TEventQueue events;  // pushed by the page's thread, taken by the game's UI thread
    // Bumped after each push and each wake: the game thread sleeps on it
    // with a timeout in fractions of a millisecond (a condition variable's
    // timeout goes through the wall clock, which counts whole milliseconds).
    std::atomic<std::uint32_t> signal{0};
    bool woken = false;
    std::vector<Box> boxes;  // open, the newest last

    // The picture the canvas shows, as the canvas wants it (RGBA bytes):
    // the room the page gives the scene, in device pixels.
    std::vector<std::uint32_t> frame;
    FrameShare& share;
    // The room the page last asked for (0: the scene's own size), and the
    // fit the game shows the scene by, for the page's clicks and taps.
    int roomWidth = 0, roomHeight = 0;
    TSceneFit fit;
    int sceneWidth = 0, sceneHeight = 0;
};

// At a fixed place from the start: the page starts the canvas's painter on
// it before main runs, so the painter is ready for the first frame.
FrameShare frameShare;

PageLink& Link() {
    static PageLink* link = new PageLink{.share = frameShare};  // never destroyed: the page may call at any time
    return *link;
}

void Signal(PageLink& link) {
    link.signal.fetch_add(1);
    emscripten_futex_wake(&link.signal, 1);
}

// The game's side of the picture's lock. The painter holds it only to copy
// what changed, and never waits for it: busy, it tries at its next frame.
class FrameLock {
public:
    explicit FrameLock(FrameShare& share) : share_(share) {
        while (share_.lock.exchange(1) != 0) emscripten_futex_wait(&share_.lock, 1, INFINITY);
    }
    ~FrameLock() {
        share_.lock.store(0);
        emscripten_futex_wake(&share_.lock, 1);
    }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;

private:
    FrameShare& share_;
};

// With the lock held: tells the application once the box on top is closed.
void TellIfTopClosed(PageLink& link) {
    if (link.boxes.empty()) return;
    Box& top = link.boxes.back();
    if (!top.closed || top.closeQueued) return;
    top.closeQueued = true;
    link.events.Push(TInputEvent::CloseBox);
    Signal(link);
}

std::uint32_t CanvasPixel(TColor c) {
    // Little-endian RGBA: red in the lowest byte, alpha opaque.
    return 0xFF000000u | (std::uint32_t(BlueOf(c)) << 16) | (std::uint32_t(GreenOf(c)) << 8) | std::uint32_t(RedOf(c));
}

// One clock for the UI thread and the workers: a timer armed by a worker
// falls due on the UI thread at the moment the worker meant.
class PageClock : public TClock {
public:
    TMicros Now() const override { return TMicros(kelvaro_now_ms() * 1000.0); }
};

class WebBackend : public TBackend {
public:
    ~WebBackend() override {
        while (!Link().boxes.empty()) CloseMessageBox();
        CloseWindow();
    }

    TClock& Clock() override { return clock_; }

    void OpenWindow(TForm& form) override {
        PageLink& link = Link();
        {
            FrameLock lock(link.share);
            link.share.pixels = 0;  // no picture until the first Present sizes it
            link.share.count = 0;
        }
        // The page first, then its first frame.
        kelvaro_open_window(form.Caption.c_str(), form.Icon.Pixels, form.Icon.Pixels ? form.Icon.Size : 0);
        open_ = true;
        Present(form.Surface(), {form.Surface().Bounds()});
    }

    // The page keeps the last picture: a game that ended leaves it standing.
    void CloseWindow() override { open_ = false; }

    // Paints what changed into the shared picture, scaled to the page's
    // room by the one rule (scene_scale.h), and, if no frame waits yet,
    // tells the painter: it shows the picture at its next display frame, at
    // most one frame each, and sleeps while nothing changes.
    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        PageLink& link = Link();
        FrameShare& share = link.share;
        {
            FrameLock lock(share);
            if (FitToRoom(link, surface)) {
                share.count = 0;
                PaintRoom(link, surface, {0, 0, share.width, share.height});
            } else {
                for (const TRect& r : changed) PaintRoom(link, surface, scaler_.RoomRect(r.Intersect(surface.Bounds())));
            }
            if (share.count == 0 || share.pending.exchange(1) != 0) return;
        }
        if (share.ownCanvas) {
            share.signal.fetch_add(1);
            emscripten_futex_wake(&share.signal, 1);
        } else {
            kelvaro_request_frame();
        }
    }

    bool PollEvent(TInputEvent& event) override {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        return link.events.Pop(event);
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
            emscripten_futex_wait(&link.signal, seen, ms);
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
            number = ++boxesShown_;
            link.boxes.push_back({number});
        }
        kelvaro_open_box(number, caption.c_str(), text.c_str());
    }

    // The box on top goes; if the player has not closed it, the page does.
    void CloseMessageBox() override {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        if (link.boxes.empty()) return;
        kelvaro_close_box(link.boxes.back().number);
        link.boxes.pop_back();
        TellIfTopClosed(link);
    }

private:
    // With the picture's lock held: a picture the size of the room the page
    // last asked for, the scaler fitted to it; true when it is new.
    bool FitToRoom(PageLink& link, const TSurface& surface) {
        int width = surface.Width(), height = surface.Height();
        {
            std::lock_guard lock(link.mutex);
            if (link.roomWidth > 0 && link.roomHeight > 0) width = link.roomWidth, height = link.roomHeight;
        }
        FrameShare& share = link.share;
        if (share.pixels && width == share.width && height == share.height) return false;
        TSceneFit fit = FitScene(surface.Width(), surface.Height(), width, height);
        scaler_.SetFit(surface.Width(), surface.Height(), width, height, fit);
        link.frame.assign(std::size_t(width) * height, 0);
        share.pixels = std::int32_t(reinterpret_cast<std::uintptr_t>(link.frame.data()));
        share.width = width;
        share.height = height;
        share.scene[0] = fit.Scene.Left, share.scene[1] = fit.Scene.Top;
        share.scene[2] = fit.Scene.Right, share.scene[3] = fit.Scene.Bottom;
        std::lock_guard lock(link.mutex);
        link.fit = fit;
        link.sceneWidth = surface.Width();
        link.sceneHeight = surface.Height();
        return true;
    }

    // With the picture's lock held: paints `room` of the picture and marks it changed.
    void PaintRoom(PageLink& link, const TSurface& surface, const TRect& room) {
        FrameShare& share = link.share;
        TRect area = room.Intersect({0, 0, share.width, share.height});
        if (area.Empty()) return;
        const TSceneFit& fit = scaler_.Fit();
        bool oneToOne = !fit.Smooth && fit.Blocks == 1 && fit.Scene.Left == 0 && fit.Scene.Top == 0 &&
                        share.width == surface.Width() && share.height == surface.Height();
        for (int y = area.Top; y < area.Bottom; ++y) {
            std::uint32_t* to = link.frame.data() + std::size_t(y) * share.width;
            // The scene's own size: one pass straight from the scene.
            if (oneToOne) {
                const TColor* from = surface.Row(y);
                std::transform(from + area.Left, from + area.Right, to + area.Left, CanvasPixel);
            }
        }
        if (!oneToOne) {
            scaler_.Paint(surface, area, reinterpret_cast<TColor*>(link.frame.data()), share.width);
            for (int y = area.Top; y < area.Bottom; ++y) {
                std::uint32_t* to = link.frame.data() + std::size_t(y) * share.width;
                std::transform(to + area.Left, to + area.Right, to + area.Left, CanvasPixel);
            }
        }
        AddChanged(share, area);
    }

    static void AddChanged(FrameShare& share, const TRect& area) {
        if (share.count < kMostRects) {
            std::int32_t* at = share.rects + 4 * share.count++;
            at[0] = area.Left, at[1] = area.Top, at[2] = area.Right, at[3] = area.Bottom;
            return;
        }
        TRect all = area;
        for (int i = 0; i < share.count; ++i) {
            const std::int32_t* r = share.rects + 4 * i;
            all = {std::min(all.Left, r[0]), std::min(all.Top, r[1]), std::max(all.Right, r[2]), std::max(all.Bottom, r[3])};
        }
        share.count = 1;
        share.rects[0] = all.Left, share.rects[1] = all.Top, share.rects[2] = all.Right, share.rects[3] = all.Bottom;
    }

    PageClock clock_;
    TSceneScaler scaler_;  // UI thread, with the picture's lock held
    bool open_ = false;
    int boxesShown_ = 0;
};

// Input kinds as the page numbers them.
bool KindFromPage(int code, TInputEvent::Kind& kind) {
    switch (code) {
        case 1: kind = TInputEvent::Char; return true;
        case 2: kind = TInputEvent::Return; return true;
        case 3: kind = TInputEvent::SpaceUp; return true;
        case 4: kind = TInputEvent::Tab; return true;
        case 5: kind = TInputEvent::MouseDown; return true;
        case 6: kind = TInputEvent::MouseUp; return true;
        default: return false;
    }
}

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<WebBackend>(); }

// Called by the page, on its own thread.
extern "C" {

// A click or tap comes at a pixel of the room (the picture); the game gets
// the scene pixel under it, and one off the scene lands nowhere.
EMSCRIPTEN_KEEPALIVE void web_push_event(int code, int ch, int x, int y) {
    TInputEvent::Kind kind;
    if (!KindFromPage(code, kind)) return;
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    if (kind == TInputEvent::MouseDown || kind == TInputEvent::MouseUp) {
        int sceneX = -1, sceneY = -1;
        if (!link.fit.ToScene(x, y, link.sceneWidth, link.sceneHeight, sceneX, sceneY)) sceneX = sceneY = -1;
        x = sceneX, y = sceneY;
    }
    link.events.Push(kind, char(ch), x, y);
    Signal(link);
}

// The room the page gives the scene, in device pixels: the game shows the
// scene in a picture of this size from its next frame on.
EMSCRIPTEN_KEEPALIVE void web_set_room(int width, int height) {
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    if (width == link.roomWidth && height == link.roomHeight) return;
    link.roomWidth = std::clamp(width, 1, 16384);
    link.roomHeight = std::clamp(height, 1, 16384);
    link.events.Push(TInputEvent::Expose);
    Signal(link);
}

EMSCRIPTEN_KEEPALIVE void web_box_closed(int number) {
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    for (Box& box : link.boxes)
        if (box.number == number) box.closed = true;
    TellIfTopClosed(link);
}

EMSCRIPTEN_KEEPALIVE FrameShare* web_frame_share() { return &frameShare; }

// For the bench: the frames shown so far, and when the last one was.
EMSCRIPTEN_KEEPALIVE int web_frames_shown() { return Link().share.shown.load(); }
EMSCRIPTEN_KEEPALIVE double web_last_frame_ms() { return Link().share.lastShownMs; }

}  // extern "C"
