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
//    (web_library.js); the canvas holds the device pixels of the box the
//    page gives it (page/page.js), and the scene is shown in them by the
//    one scaling rule (scene_scale.h), black around it; a new box (a
//    resize, a turn, a zoom, another density, full screen) fits it anew;
//    the window's caption and icon as the tab's title and icon
//  - keys by KeyboardEvent.code through the input policy (web_keys.h):
//    typed characters, Return, Tab, Space, Backspace and Escape; 4, 5 and 6
//    by their place (top row or keypad, Num Lock on or off) and the arrows;
//    chords with Ctrl, Alt or Meta left to the browser; the left mouse
//    button and taps, mapped to the scene by the fit (off the scene:
//    nowhere); a lost and restored canvas repainted by its painter; on a
//    touch screen three buttons that type 4, 5 and 6 (page/page.js)
//  - gamepads of the Gamepad API's standard mapping, read once a display
//    frame while one is connected (web_library.js, web_pads.h)
//  - help boxes as the page's <dialog>s, nested, closed by OK, Return,
//    Space or Escape
//  - exact waits: the UI thread sleeps on a futex with a timeout in
//    fractions of a millisecond, on one clock shared with the workers
//  - a failure inside the game as one sentence on the page (page/page.js)
//  - a quick first frame: the threads the window starts as it is created
//    wait until its first frame is handed over (ThreadsWaitForFirstFrame:
//    each new thread loads the whole game), the title picture is decoded
//    by the browser while the window is built, straight into the picture's
//    memory (web_jpeg.cpp), the painter readies the canvas at the room's
//    size meanwhile, opening the window does not wait for the page, and
//    the page asks for the game's files from its head and registers its
//    service worker only once the title shows (page/)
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
#include <cstring>
#include <mutex>
#include <vector>

#include "backend.h"
#include "box_stack.h"
#include "form.h"
#include "scene_scale.h"
#include "web.h"
#include "web_keys.h"
#include "web_pads.h"

namespace {

constexpr int kMostRects = 32;  // beyond this, one box around them all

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
    std::int32_t scene[4] = {};  // where the picture shows the scene: left, top, right, bottom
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
    TBoxStack boxes;  // open, the newest last
    TWebKeys keys;  // the page's keys, taken on the page's thread

    // The room the page gives the scene: the canvas's box in device
    // pixels (0 until the page has measured it).
    int roomWidth = 0, roomHeight = 0;
    // The fit the picture shows the scene by, and the scene's size: where
    // a click on the picture lands.
    TSceneFit fit;
    int sceneWidth = 0, sceneHeight = 0;
    int fittedWidth = 0, fittedHeight = 0;  // the room the picture was last fitted to

    // The picture the canvas shows, as the canvas wants it (RGBA bytes):
    // the room, with the scene in it. Written with the picture's lock held.
    std::vector<std::uint32_t> frame;
    FrameShare& share;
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

// With the lock held: the player closed box `number`; the application
// hears of it once the boxes above it are gone.
void BoxClosedByPlayer(PageLink& link, int number) {
    link.boxes.ClosedByPlayer(number, link.events);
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
        while (!Link().boxes.Empty()) CloseMessageBox();
        CloseWindow();
    }

    TClock& Clock() override { return clock_; }

    // A browser's new thread loads the whole game's code first: the first
    // frame comes sooner without the workers starting beside it.
    bool ThreadsWaitForFirstFrame() const override { return true; }

    // The page, which the game need not wait for; the first frame, which
    // sizes the picture, is the application's first Present.
    void OpenWindow(TForm& form) override {
        kelvaro_open_window(strdup(form.Caption.c_str()), form.Icon.Pixels, form.Icon.Pixels ? form.Icon.Size : 0);
    }

    // The page keeps the last picture: a game that ended leaves it standing.
    void CloseWindow() override {}

    // Paints what changed into the shared picture, the scene shown in the
    // page's room by the scaling rule, and, if no frame waits yet, tells
    // the painter: it shows the picture at its next display frame, at most
    // one frame each, and sleeps while nothing changes. A new room is
    // painted whole.
    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        PageLink& link = Link();
        FrameShare& share = link.share;
        {
            FrameLock lock(share);
            std::vector<TRect> waiting = WaitingRects(share);
            if (Refit(link, surface)) {
                waiting.clear();
                PaintRoom(link, surface, {0, 0, share.width, share.height}, waiting);
            } else {
                for (const TRect& r : changed)
                    PaintRoom(link, surface, scaler_.RoomRect(r.Intersect(surface.Bounds())), waiting);
            }
            SetWaitingRects(share, waiting);
            if (share.count == 0 || share.pending.exchange(1) != 0) return;
        }
        if (share.ownCanvas) {
            share.signal.fetch_add(1);
            emscripten_futex_wake(&share.signal, 1);
        } else {
            kelvaro_request_frame();
        }
    }

    // A new room is an Expose; one the picture already has needs no
    // repaint (the page tells its first room as the game starts, often
    // before the first frame, which is fitted to it).
    bool PollEvent(TInputEvent& event) override {
        PageLink& link = Link();
        std::lock_guard lock(link.mutex);
        while (link.events.Pop(event)) {
            bool fitted = link.roomWidth == link.fittedWidth && link.roomHeight == link.fittedHeight;
            if (event.kind != TInputEvent::Expose || !fitted) return true;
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
    // With the picture's lock held: the picture sized to the page's room
    // (the scene's own size until the page has measured it) and the scene
    // fitted in it; true when that is new and the picture is to be painted whole.
    bool Refit(PageLink& link, const TSurface& scene) {
        int width = scene.Width(), height = scene.Height();
        {
            std::lock_guard lock(link.mutex);
            if (link.roomWidth > 0 && link.roomHeight > 0) width = link.roomWidth, height = link.roomHeight;
            if (!link.frame.empty() && width == link.share.width && height == link.share.height &&
                scene.Width() == link.sceneWidth && scene.Height() == link.sceneHeight)
                return false;
        }
        TSceneFit fit = FitScene(scene.Width(), scene.Height(), width, height);
        scaler_.SetFit(scene.Width(), scene.Height(), width, height, fit);
        link.frame.assign(std::size_t(width) * height, 0);
        FrameShare& share = link.share;
        share.pixels = std::int32_t(reinterpret_cast<std::uintptr_t>(link.frame.data()));
        share.width = width;
        share.height = height;
        share.scene[0] = fit.Scene.Left, share.scene[1] = fit.Scene.Top;
        share.scene[2] = fit.Scene.Right, share.scene[3] = fit.Scene.Bottom;
        std::lock_guard lock(link.mutex);
        link.fit = fit;
        link.sceneWidth = scene.Width();
        link.sceneHeight = scene.Height();
        link.fittedWidth = width;
        link.fittedHeight = height;
        return true;
    }

    // With the picture's lock held: paints `room` of the picture from the
    // scene by the fit, in the canvas's byte order, and adds it to the
    // frame's changed rectangles.
    void PaintRoom(PageLink& link, const TSurface& scene, const TRect& room, std::vector<TRect>& waiting) {
        const int width = link.share.width;
        const TRect area = room.Intersect({0, 0, width, link.share.height});
        if (area.Empty()) return;
        static_assert(sizeof(TColor) == sizeof(std::uint32_t), "the picture is painted in place");
        scaler_.Paint(scene, area, reinterpret_cast<TColor*>(link.frame.data()), width);
        for (int y = area.Top; y < area.Bottom; ++y) {
            std::uint32_t* row = link.frame.data() + std::size_t(y) * width;
            std::transform(row + area.Left, row + area.Right, row + area.Left, CanvasPixel);
        }
        AddChangedRect(waiting, area, kMostRects);
    }

    // The rectangles of the frame that waits for the painter (who empties
    // the list as it takes the frame), and that list written back.
    static std::vector<TRect> WaitingRects(const FrameShare& share) {
        std::vector<TRect> rects;
        for (int i = 0; i < share.count; ++i) {
            const std::int32_t* r = share.rects + 4 * i;
            rects.push_back({r[0], r[1], r[2], r[3]});
        }
        return rects;
    }
    static void SetWaitingRects(FrameShare& share, const std::vector<TRect>& rects) {
        share.count = std::int32_t(rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            std::int32_t* at = share.rects + 4 * i;
            at[0] = rects[i].Left, at[1] = rects[i].Top, at[2] = rects[i].Right, at[3] = rects[i].Bottom;
        }
    }

    PageClock clock_;
    TSceneScaler scaler_;  // UI thread, with the picture's lock held
};

// Input kinds as the page numbers them.
bool KindFromPage(int code, TInputEvent::Kind& kind) {
    switch (code) {
        case 1: kind = TInputEvent::Char; return true;
        case 5: kind = TInputEvent::MouseDown; return true;
        case 6: kind = TInputEvent::MouseUp; return true;
        default: return false;
    }
}

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<WebBackend>(); }

// Called by the page, on its own thread.
extern "C" {

// A click comes at a pixel of the picture; the game gets the scene pixel
// under it, and one off the scene lands nowhere.
EMSCRIPTEN_KEEPALIVE void web_push_event(int code, int ch, int x, int y) {
    TInputEvent::Kind kind;
    if (!KindFromPage(code, kind)) return;
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    if ((kind == TInputEvent::MouseDown || kind == TInputEvent::MouseUp) &&
        !link.fit.ToScene(x, y, link.sceneWidth, link.sceneHeight, x, y))
        x = y = -1;
    link.events.Push(kind, char(ch), x, y);
    Signal(link);
}

// A keydown (down 1) or keyup: KeyboardEvent's code and key, its repeat,
// its modifiers (1 Ctrl, 2 Alt, 4 Meta, 8 AltGraph). True when the page is
// to keep the key from the browser.
EMSCRIPTEN_KEEPALIVE int web_key(int down, int repeat, int mods, const char* code, const char* key) {
    TWebKey k{code, key, down != 0, repeat != 0, (mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0, (mods & 8) != 0};
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    int box = link.boxes.Showing();  // the page's box on top, with the keyboard
    TEventQueue meant;
    bool keep = link.keys.Translate(k, box ? TKeyTarget::Box : TKeyTarget::Main, meant);
    for (TInputEvent event; meant.Pop(event);) {
        if (event.kind != TInputEvent::CloseBox) {
            link.events.Push(std::move(event));
            Signal(link);
        } else if (box) {
            kelvaro_close_box(box);  // here on the page's thread: at once
            BoxClosedByPlayer(link, box);
        }
    }
    return keep;
}

// A pad that changed: its number on the page, its standard mapping's
// buttons pressed (bit i: button i) and its left stick across; all zero
// when it has gone.
EMSCRIPTEN_KEEPALIVE void web_pad(int pad, int buttons, double stickX) {
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    link.events.PushPad(pad, WebPadState(unsigned(buttons), stickX));
    Signal(link);
}

EMSCRIPTEN_KEEPALIVE void web_box_closed(int number) {
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    BoxClosedByPlayer(link, number);
}

// The canvas's box in device pixels, as the page measures it: the room the
// scene is shown in. A new one is painted whole; a hidden canvas (no box)
// keeps the picture it has.
EMSCRIPTEN_KEEPALIVE void web_set_room(int width, int height) {
    if (width <= 0 || height <= 0) return;
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    if (width == link.roomWidth && height == link.roomHeight) return;
    link.roomWidth = width;
    link.roomHeight = height;
    link.events.Push(TInputEvent::Expose);
    Signal(link);
}

EMSCRIPTEN_KEEPALIVE FrameShare* web_frame_share() { return &frameShare; }

// For the bench: the frames shown so far, and when the last one was.
EMSCRIPTEN_KEEPALIVE int web_frames_shown() { return Link().share.shown.load(); }
EMSCRIPTEN_KEEPALIVE double web_last_frame_ms() { return Link().share.lastShownMs; }

}  // extern "C"
