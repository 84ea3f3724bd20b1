#include "web_page_link.h"

#include <emscripten/emscripten.h>

#include "web.h"
#include "web_pads.h"
#include "web_wait.h"

PageLink& Link() {
    static PageLink* link = new PageLink;  // never destroyed: the page may call at any time
    return *link;
}

void Signal(PageLink& link) { WakeWord(link.signal); }

namespace {

// With the mutex held: the player closed box `number`; the application
// hears of it once the boxes above it are gone.
void BoxClosedByPlayer(PageLink& link, int number) {
    link.boxes.ClosedByPlayer(number, link.events);
    Signal(link);
}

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

// Called by the page, on its own thread.
extern "C" {

// A click comes at a pixel of the room, as the page measures it; the game's
// UI thread maps it to the scene as it takes it.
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

// A pad that changed: its number on the page (the Gamepad API's index, or
// the page's own for its touch buttons), its buttons pressed (bit i:
// button i), by the standard mapping's numbers if `standard`, else as an
// unmapped pad numbers them, and its first axis; all zero when it has gone.
EMSCRIPTEN_KEEPALIVE void web_pad(int pad, int buttons, double stickX, int standard) {
    PageLink& link = Link();
    std::lock_guard lock(link.mutex);
    link.events.PushPad(pad, WebPadState(unsigned(buttons), stickX,
                                         standard ? TWebPadMapping::Standard : TWebPadMapping::Unmapped));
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
    if (TSize{width, height} == link.room) return;
    link.room = {width, height};
    link.events.Push(TInputEvent::Expose);
    Signal(link);
}

}  // extern "C"
