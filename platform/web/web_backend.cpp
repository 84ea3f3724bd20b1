// The backend in a browser. The page's own thread must never block, so the
// game's UI thread is a worker (main runs on a thread of its own): it
// sleeps on a futex as on the desktop, the page hands it input through the
// event queue, and it hands the page frames through a shared picture that
// the page copies to the canvas on its next display frame. Boxes are the
// page's <dialog>s; the game goes on behind them.
//
// Implemented features:
//  - one canvas on the page showing the surface, its changed rectangles
//    copied at the page's next display frame (web_library.js); the page
//    scales it in whole device pixels (page/page.js); the window's caption
//    and icon as the tab's title and icon
//  - keys by KeyboardEvent.code through the input policy (web_keys.h):
//    typed characters, Return, Tab, Space, Backspace and Escape; 4, 5 and 6
//    by their place (top row or keypad, Num Lock on or off) and the arrows;
//    chords with Ctrl, Alt or Meta left to the browser; the left mouse button; a lost
//    and restored canvas repainted as an expose; on a touch screen three
//    buttons that type 4, 5 and 6 (page/page.js)
//  - gamepads of the Gamepad API's standard mapping, read once a display
//    frame while one is connected (web_library.js, web_pads.h)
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
#include <mutex>
#include <vector>

#include "backend.h"
#include "form.h"
#include "web.h"
#include "web_keys.h"
#include "web_pads.h"

namespace {

constexpr int kMostRects = 32;  // beyond this, one box around them all

struct Box {
    int number = 0;
    bool closed = false;       // the player pressed OK
    bool closeQueued = false;  // and the application has been told
};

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
    TWebKeys keys;  // the page's keys, taken on the page's thread

    // The picture the page shows, as the canvas wants it (RGBA bytes), and
    // what changed in it since the page last copied it.
    std::mutex frameMutex;  // the page only tries it; busy, it tries next frame
    std::vector<std::uint32_t> frame;
    int width = 0, height = 0;
    std::vector<TRect> changed;
    bool frameRequested = false;
};

PageLink& Link() {
    static PageLink* link = new PageLink;  // never destroyed: the page may call at any time
    return *link;
}

void Signal(PageLink& link) {
    link.signal.fetch_add(1);
    emscripten_futex_wake(&link.signal, 1);
}

// With the lock held: tells the application once the box on top is closed.
void TellIfTopClosed(PageLink& link) {
    if (link.boxes.empty()) return;
    Box& top = link.boxes.back();
    if (!top.closed || top.closeQueued) return;
    top.closeQueued = true;
    link.events.Push(TInputEvent::CloseBox);
    Signal(link);
}

// With the lock held: the newest box the player has not closed, if any:
// the one the page shows on top, with the keyboard.
Box* BoxOnTop(PageLink& link) {
    for (auto box = link.boxes.rbegin(); box != link.boxes.rend(); ++box)
        if (!box->closed) return &*box;
    return nullptr;
}

// With the lock held: the player closed a box.
void BoxClosedByPlayer(PageLink& link, Box& box) {
    box.closed = true;
    TellIfTopClosed(link);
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
            std::lock_guard lock(link.frameMutex);
            link.width = form.ClientWidth();
            link.height = form.ClientHeight();
            link.frame.assign(std::size_t(link.width) * link.height, CanvasPixel(form.Color));
            link.changed.clear();
        }
        // The page first, then its first frame.
        kelvaro_open_window(form.Caption.c_str(), form.Icon.Pixels, form.Icon.Pixels ? form.Icon.Size : 0);
        open_ = true;
        Present(form.Surface(), {form.Surface().Bounds()});
    }

    // The page keeps the last picture: a game that ended leaves it standing.
    void CloseWindow() override { open_ = false; }

    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        PageLink& link = Link();
        std::lock_guard lock(link.frameMutex);
        if (link.frame.empty()) return;
        for (const TRect& r : changed) {
            TRect area = r.Intersect(surface.Bounds()).Intersect({0, 0, link.width, link.height});
            if (area.Empty()) continue;
            for (int y = area.Top; y < area.Bottom; ++y) {
                const TColor* from = surface.Row(y) + area.Left;
                std::uint32_t* to = link.frame.data() + std::size_t(y) * link.width + area.Left;
                std::transform(from, from + (area.Right - area.Left), to, CanvasPixel);
            }
            AddChanged(link, area);
        }
        if (!link.changed.empty() && !link.frameRequested) {
            link.frameRequested = true;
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
    static void AddChanged(PageLink& link, const TRect& area) {
        if (int(link.changed.size()) < kMostRects) {
            link.changed.push_back(area);
            return;
        }
        TRect all = area;
        for (const TRect& r : link.changed)
            all = {std::min(all.Left, r.Left), std::min(all.Top, r.Top), std::max(all.Right, r.Right),
                   std::max(all.Bottom, r.Bottom)};
        link.changed.assign(1, all);
    }

    PageClock clock_;
    bool open_ = false;
    int boxesShown_ = 0;
};

// Input kinds as the page numbers them.
bool KindFromPage(int code, TInputEvent::Kind& kind) {
    switch (code) {
        case 1: kind = TInputEvent::Char; return true;
        case 5: kind = TInputEvent::MouseDown; return true;
        case 6: kind = TInputEvent::MouseUp; return true;
        case 7: kind = TInputEvent::Expose; return true;
        default: return false;
    }
}

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<WebBackend>(); }

// Called by the page, on its own thread.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_push_event(int code, int ch, int x, int y) {
    TInputEvent::Kind kind;
    if (!KindFromPage(code, kind)) return;
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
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
    Box* box = BoxOnTop(link);
    TEventQueue meant;
    bool keep = link.keys.Translate(k, box ? TKeyTarget::Box : TKeyTarget::Main, meant);
    for (TInputEvent event; meant.Pop(event);) {
        if (event.kind != TInputEvent::CloseBox) {
            link.events.Push(std::move(event));
            Signal(link);
        } else if (box) {
            kelvaro_close_box(box->number);  // here on the page's thread: at once
            BoxClosedByPlayer(link, *box);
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
    for (Box& box : link.boxes)
        if (box.number == number) BoxClosedByPlayer(link, box);
}

// The page's display frame: if the picture is free, says where it is and
// what changed in `out` (pixels, width, height, count, then left, top,
// right, bottom each) and keeps it locked until web_frame_release.
EMSCRIPTEN_KEEPALIVE int web_frame_take(int* out) {
    PageLink& link = Link();
    if (!link.frameMutex.try_lock()) return 0;
    out[0] = int(reinterpret_cast<std::uintptr_t>(link.frame.data()));
    out[1] = link.width;
    out[2] = link.height;
    out[3] = int(link.changed.size());
    for (std::size_t i = 0; i < link.changed.size(); ++i) {
        const TRect& r = link.changed[i];
        int* at = out + 4 + 4 * i;
        at[0] = r.Left, at[1] = r.Top, at[2] = r.Right, at[3] = r.Bottom;
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE void web_frame_release() {
    PageLink& link = Link();
    link.changed.clear();
    link.frameRequested = false;
    link.frameMutex.unlock();
}

EMSCRIPTEN_KEEPALIVE int web_frame_most_rects() { return kMostRects; }

}  // extern "C"
