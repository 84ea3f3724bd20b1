// The desktop backend: one SDL window showing the surface, typed
// characters, the mouse, and message boxes as small windows of our own.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>

#include "backend.h"
#include "controls.h"
#include "form.h"
#include "sdl_keyboard.h"
#include "own_process.h"
#include "text.h"
#include "wayland/wayland.h"
#include "x11/x11.h"

namespace {

const char* const kDisplayLost = "the display has gone away (the Wayland compositor closed the connection)";

std::string SdlReason(const std::string& otherwise = "unknown reason") {
    // SDL sometimes leaves a stale or garbled message; say something plain then.
    const char* reason = SDL_GetError();
    if (!reason || !*reason) return otherwise;
    for (const char* p = reason; *p; ++p)
        if (*p < 32 || *p > 126) return otherwise;
    return reason;
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Which of SDL's display drivers to use. X11 whenever DISPLAY is set, also
// on a Wayland desktop (XWayland): the window goes where it is placed and
// the loop sleeps on the X connection. Native Wayland only when it is the
// one display there is. A player's own SDL_VIDEODRIVER wins over both.
std::string ChooseDriver() {
    if (IsSet("SDL_VIDEODRIVER")) return std::getenv("SDL_VIDEODRIVER");
    if (IsSet("DISPLAY")) return "x11";
    if (IsSet("WAYLAND_DISPLAY")) return "wayland";
    return "";
}

// Only a real display will do: SDL would otherwise fall back to drawing
// off screen, and the player would see nothing at all.
void OpenDisplay() {
    std::string drivers = ChooseDriver();
    if (drivers.empty()) throw TPlatformError("cannot open a window: no display is set (DISPLAY is empty)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // Xlib itself writes a refusing server's reason on stderr, in its own
    // words; the error below says it once, for the player.
    int failed;
    {
        TQuietStderr quiet;
        failed = SDL_Init(SDL_INIT_VIDEO);
    }
    if (failed != 0) {
        // SDL's own words ("x11 not available") mean nothing to a player.
        const char* name = std::getenv(drivers == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY");
        std::string where = name && *name ? std::string("the display \"") + name + "\" cannot be reached"
                                          : std::string("the display cannot be reached");
        throw TPlatformError("cannot open a window: " + where);
    }
}

// A message box: caption, text, one OK button.
struct BoxWindow {
    SDL_Window* window = nullptr;
    unsigned long xWindow = 0;  // on X11
    std::unique_ptr<TSurface> surface;
    TButton ok;
    std::string text;
    TFont font;
    int textX = 0, textY = 0;
};

class DesktopBackend : public TBackend {
public:
    DesktopBackend() {
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // SDL's own handlers would only queue a quit, seen at the next
        // wake-up: ours wake the loop at once.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        CatchEndSignals();
        OpenDisplay();
        if (TTF_Init() != 0) {
            std::string reason = SdlReason();
            SDL_Quit();
            throw TPlatformError("cannot draw text: " + reason);
        }
        x11_ = std::string(SDL_GetCurrentVideoDriver()) == "x11";
        // X11's own events: a window destroyed from outside shows only there.
        if (x11_) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        wakeEvent_ = SDL_RegisterEvents(1);
        xSleep_ = MakeX11Sleep();
    }

    ~DesktopBackend() override {
        CloseWindow();
        while (!boxes_.empty()) CloseMessageBox();
        for (SDL_Window* box : spareBoxes_) SDL_DestroyWindow(box);
        if (xDisplay_) X11Sync(xDisplay_);
        TTF_Quit();
        SDL_Quit();
    }

    TClock& Clock() override { return clock_; }

    void OpenWindow(TForm& form) override {
        form_ = &form;
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (std::string(SDL_GetCurrentVideoDriver()) == "wayland") flags |= WaylandWindowFlags();
        window_ = SDL_CreateWindow(form.Caption.c_str(), form.Left, form.Top, form.ClientWidth(),
                                   form.ClientHeight(), flags);
        if (!window_) throw TPlatformError("cannot open a window: " + SdlReason());
        ChoosePresenting();
        // Known only now: SDL's texture framebuffer may have put a new X
        // window under the SDL window (the first one is destroyed).
        xWindow_ = X11WindowOf(window_);
        xDisplay_ = X11Display(window_);
        ShowIcon(form.Icon);
        FitToScreen(form);
        SDL_StartTextInput();
        // On X11 the loop sleeps on the display's connection itself (x11.h).
        if (!xSleep_ || !xSleep_->Attach(window_)) WatchEndSignals();
        Refit();
    }

    void CloseWindow() override {
        signalWatch_.reset();
        if (sceneView_) SDL_FreeSurface(sceneView_);
        sceneView_ = nullptr;
        picture_.reset();
        waylandPicture_.reset();
        if (ownPixels_) SDL_FreeSurface(ownPixels_);
        ownPixels_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        xWindow_ = 0;
        form_ = nullptr;
        if (xSleep_) xSleep_->Detach();
    }

    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        if (!window_ || windowGone_ || displayLost_ || changed.empty()) return;
        SDL_Surface* target = WindowPixels();
        if (!target) return;
        if (!sceneView_ || sceneView_->pixels != surface.Row(0)) {
            if (sceneView_) SDL_FreeSurface(sceneView_);
            sceneView_ = SDL_CreateRGBSurfaceWithFormatFrom(surface.Row(0), surface.Width(), surface.Height(), 32,
                                                            surface.Width() * 4, SDL_PIXELFORMAT_RGB888);
        }
        std::vector<SDL_Rect> rects;
        for (const TRect& r : changed) {
            SDL_Rect rect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
            int scale = PixelScale();
            SDL_Rect dst{rect.x * scale, rect.y * scale, rect.w * scale, rect.h * scale};
            if (scale == 1) SDL_BlitSurface(sceneView_, &rect, target, &dst);
            else SDL_BlitScaled(sceneView_, &rect, target, &dst);  // nearest: whole blocks
            rects.push_back(dst);
        }
        ShowWindowPixels(rects.data(), int(rects.size()));
    }

    bool PollEvent(TInputEvent& event) override {
        if (EndSignalArrived() && !endSignalTaken_) {
            endSignalTaken_ = true;
            Push(TInputEvent::CloseWindow);
        }
        SDL_Event e;
        // Asking the display costs a system call; skip it when nothing can
        // have come since the last time it had nothing.
        if (pending_.empty() && (!SleepsOnX() || mayHaveEvents_ || EventsTaken())) {
            while (pending_.empty() && SDL_PollEvent(&e)) Translate(e);
            if (pending_.empty()) mayHaveEvents_ = false;
        }
        if (pending_.empty()) return false;
        event = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }

    void WaitForEvent(TMicros deadline) override {
        TMicros left = deadline == kNever ? kNever : deadline - clock_.Now();
        if (left <= 0 || EndSignalArrived()) return;
        if (!SleepsOnX()) return WaitWithSdl(left);
        // Events the display has already sent may sit in Xlib's queue, where
        // the connection no longer shows them: take them first.
        if (mayHaveEvents_) {
            SDL_PumpEvents();
            mayHaveEvents_ = false;
        }
        if (EventsTaken()) return;
        if (xSleep_->Sleep(left)) mayHaveEvents_ = true;
    }

    std::unique_ptr<TAlarm> MakeAlarm() override {
        // Only the sleep on the X connection watches alarms; SDL's own wait cannot.
        return xSleep_ ? xSleep_->MakeAlarm() : nullptr;
    }

    void Wake() override {
        if (SleepsOnX()) return xSleep_->Wake();
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        if (displayLost_) throw TPlatformError(kDisplayLost);
        auto box = std::make_unique<BoxWindow>();
        box->text = text;
        if (form_) box->font = form_->Font;
        TTextSize size = MeasureText(box->font, text);
        int width = BoxWidth(caption, size.Width);
        int height = size.Height + 24 + 16 + 25 + 12;
        box->textX = (width - size.Width) / 2;
        box->textY = 24;
        box->ok.Caption = "OK";
        box->ok.Font = box->font;
        box->ok.SetBounds((width - 75) / 2, height - 25 - 12, 75, 25);
        box->ok.SetFocused(true);
        box->surface = std::make_unique<TSurface>(width, height, clBtnFace);
        box->window = BoxWindowFor(caption, width * scale_, height * scale_);
        if (!box->window) throw TPlatformError("cannot open a message box: " + SdlReason());
        // Painted first: setting up its surface may give it a new X window
        // (as for the game window), and what follows belongs to that one.
        PaintBox(*box);
        box->xWindow = X11WindowOf(box->window);
        // Transient for the game window: above the game, not above every
        // other application.
        if (window_) SDL_SetWindowModalFor(box->window, window_);
        SDL_RaiseWindow(box->window);
        if (x11_) SDL_SetWindowInputFocus(box->window);  // also without a window manager
        boxes_.push_back(std::move(box));
        mayHaveEvents_ = true;
    }

    void CloseMessageBox() override {
        if (boxes_.empty()) return;
        SDL_Window* box = boxes_.back()->window;
        boxes_.pop_back();
        if (KeepsBoxWindows()) {
            SDL_HideWindow(box);
            spareBoxes_.push_back(box);
        } else {
            SDL_DestroyWindow(box);
        }
        // The keyboard goes back to the game (or the box beneath), also when
        // no window manager hands it on.
        SDL_Window* next = boxes_.empty() ? window_ : boxes_.back()->window;
        if (next && !windowGone_) {
            SDL_RaiseWindow(next);
            if (x11_) SDL_SetWindowInputFocus(next);
        }
        mayHaveEvents_ = true;
    }

private:
    // How the scene reaches the screen, settled before the window's surface
    // is first asked for. On X11 with the usual 0x00RRGGBB pixels: our own
    // copy of the window's pixels, sent through Xlib without waiting for the
    // server (x11.h). Other X11 visuals SDL writes itself: the window's own
    // surface as plain shared-memory images, no GPU. Anywhere else (native
    // Wayland has no such surface; SDL cannot write the pixels of an X screen
    // of depth 30 or 8) through SDL's texture framebuffer, which converts.
    // The help boxes always go SDL's way: they change rarely.
    void ChoosePresenting() {
        Uint32 format = SDL_GetWindowPixelFormat(window_);
        bool x11 = std::string(SDL_GetCurrentVideoDriver()) == "x11";
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, x11 && format != SDL_PIXELFORMAT_UNKNOWN ? "0" : "1");
        if (x11 && format == SDL_PIXELFORMAT_RGB888) picture_ = MakeX11Picture(window_);
        if (!x11) waylandPicture_ = MakeWaylandPicture(window_);
        if (!WindowPixels())
            throw TPlatformError("cannot show the game in its window: " +
                                 SdlReason("the display's pixel format is not supported"));
    }

    // The window's pixels as the game last showed them: our own copy when
    // they go through Xlib (a new size starts blank), else SDL's surface.
    SDL_Surface* WindowPixels() {
        if (!picture_ && !waylandPicture_) return SDL_GetWindowSurface(window_);
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        if (!ownPixels_ || ownPixels_->w != width || ownPixels_->h != height) {
            if (ownPixels_) SDL_FreeSurface(ownPixels_);
            ownPixels_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        }
        return ownPixels_;
    }

    // Sends these rectangles of the window's pixels to the screen; all of
    // them when `count` is 0.
    void ShowWindowPixels(const SDL_Rect* rects, int count) {
        if (picture_ || waylandPicture_) {
            if (!ownPixels_) return;
            const auto* pixels = static_cast<const std::uint32_t*>(ownPixels_->pixels);
            if (picture_) picture_->Show(pixels, ownPixels_->w, ownPixels_->h, ownPixels_->pitch, rects, count);
            else waylandPicture_->Show(pixels, ownPixels_->w, ownPixels_->h, ownPixels_->pitch, rects, count);
            return;
        }
        if (count == 0) SDL_UpdateWindowSurface(window_);
        else SDL_UpdateWindowSurfaceRects(window_, rects, count);
        // SDL waits for the server's answer and may take events off the
        // connection meanwhile.
        mayHaveEvents_ = true;
    }

    // Window pixels per scene pixel, each way: our own scale, times the
    // compositor's where the window's buffer is counted in pixels and its
    // size in points (native Wayland on a dense output).
    int PixelScale() const {
        int points = 0, pixels = 0;
        SDL_GetWindowSize(window_, &points, nullptr);
        SDL_GetWindowSizeInPixels(window_, &pixels, nullptr);
        return points > 0 && pixels > points ? scale_ * (pixels / points) : scale_;
    }

    // On a display of about twice the usual density (96 dpi) the scene is
    // shown twice as large, each pixel a crisp 2 x 2 block; the game itself
    // still paints in its own pixels. The scale is the largest the density
    // asks for that still fits the screen's usable area with the frame. The
    // window's outer corner goes where the form says, or as near as keeps
    // as much of it as possible on the screen.
    void FitToScreen(const TForm& form) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
        SDL_Rect usable{0, 0, 0, 0};
        int screen = std::max(0, SDL_GetWindowDisplayIndex(window_));
        if (SDL_GetDisplayUsableBounds(screen, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
            SDL_GetDisplayBounds(screen, &usable);
        int wanted = std::clamp(int(DisplayDpi(window_) / 96 + 0.25), 1, 16);
        scale_ = 1;
        for (int s = wanted; s > 1 && scale_ == 1; --s)
            if (form.ClientWidth() * s + left + right <= usable.w && form.ClientHeight() * s + top + bottom <= usable.h)
                scale_ = s;
        if (scale_ > 1) SDL_SetWindowSize(window_, form.ClientWidth() * scale_, form.ClientHeight() * scale_);
        int outerWidth = form.ClientWidth() * scale_ + left + right;
        int outerHeight = form.ClientHeight() * scale_ + top + bottom;
        int x = std::max(usable.x, std::min(form.Left, usable.x + usable.w - outerWidth));
        int y = std::max(usable.y, std::min(form.Top, usable.y + usable.h - outerHeight));
        // The position is the window's outer corner: move the client area in by the frame.
        if (x + left != form.Left || y + top != form.Top) SDL_SetWindowPosition(window_, x + left, y + top);
    }

    void ShowIcon(const TIcon& icon) {
        if (!icon.Pixels || icon.Size <= 0) return;
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.Pixels), icon.Size,
                                                                  icon.Size, 32, icon.Size * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888);
        if (!picture) return;
        SDL_SetWindowIcon(window_, picture);
        SDL_FreeSurface(picture);
    }

    // Wide enough for the text, and for a window manager's title bar to
    // show the caption whole beside its buttons.
    static int BoxWidth(const std::string& caption, int textWidth) {
        const TFont titleFace{"Sans", 16, true, clWindowText};
        const int titleButtons = 100;  // close, maximise, minimise and the frame's margins
        int captionWidth = MeasureText(titleFace, caption).Width + titleButtons;
        return std::max({textWidth + 2 * 24, captionWidth, 230});
    }

    // On native Wayland a box window is hidden and kept rather than
    // destroyed: an event for the closed box's decoration frame (libdecor)
    // can still come after SDL has freed the window's data, and SDL then
    // crashes on it. A kept window's data stays valid; the next box reuses it.
    static bool KeepsBoxWindows() { return std::string(SDL_GetCurrentVideoDriver()) == "wayland"; }

    // A box window, centred on the screen the game is on.
    SDL_Window* BoxWindowFor(const std::string& caption, int width, int height) {
        int screen = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
        int centred = int(SDL_WINDOWPOS_CENTERED_DISPLAY(screen));
        if (!spareBoxes_.empty()) {
            SDL_Window* box = spareBoxes_.back();
            spareBoxes_.pop_back();
            SDL_SetWindowTitle(box, caption.c_str());
            SDL_SetWindowSize(box, width, height);
            SDL_SetWindowPosition(box, centred, centred);
            SDL_ShowWindow(box);
            return box;
        }
        return SDL_CreateWindow(caption.c_str(), centred, centred, width, height, 0);
    }

    // Events already taken off the connection, by SDL or by Xlib during any
    // call: the connection's descriptor no longer shows them.
    bool EventsTaken() {
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || (SleepsOnX() && xSleep_->EventsQueued());
    }

    // Any thread: the UI thread's sleep is on the X connection.
    bool SleepsOnX() const { return xSleep_ && xSleep_->Attached(); }

    // Other displays: SDL waits in whole milliseconds, so the last stretch
    // is slept exactly and a 10 ms timer fires after 10 ms, not 11.
    void WaitWithSdl(TMicros left) {
        if (left > 2000) {
            int ms = left == kNever ? -1 : int(std::min<TMicros>(left / 1000 - 1, 1 << 30));
            SDL_Event e;
            if (ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms)) Translate(e);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(left));
    }

    // Other displays: the loop sleeps in SDL, which cannot watch the end
    // signals' descriptor; a small thread watches it and wakes SDL.
    void WatchEndSignals() {
        if (signalWatch_) return;
        Uint32 wakeEvent = wakeEvent_;
        signalWatch_ = ::WatchEndSignals([wakeEvent] {
            SDL_Event e{};
            e.type = wakeEvent;
            SDL_PushEvent(&e);
        });
    }

    void Push(TInputEvent::Kind kind, char ch = 0, int x = 0, int y = 0) {
        TInputEvent event{kind, ch, x, y};
        pending_.push_back(std::move(event));
    }

    BoxWindow* BoxFor(Uint32 windowId) {
        for (auto& box : boxes_)
            if (SDL_GetWindowID(box->window) == windowId) return box.get();
        return nullptr;
    }

    bool IsMain(Uint32 windowId) const { return window_ && SDL_GetWindowID(window_) == windowId; }

    void PaintBox(BoxWindow& box) {
        TCanvas canvas(*box.surface);
        canvas.Brush.Color = clBtnFace;
        canvas.FillRect(box.surface->Bounds());
        PaintEdge(canvas, box.surface->Bounds(), false);
        DrawText(canvas, box.font, box.textX, box.textY, box.text);
        box.ok.Paint(canvas);
        SDL_Surface* target = SDL_GetWindowSurface(box.window);
        if (!target) return;
        SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(box.surface->Row(0), box.surface->Width(),
                                                               box.surface->Height(), 32, box.surface->Width() * 4,
                                                               SDL_PIXELFORMAT_RGB888);
        if (scale_ == 1) SDL_BlitSurface(view, nullptr, target, nullptr);
        else SDL_BlitScaled(view, nullptr, target, nullptr);  // nearest: crisp blocks like the scene
        SDL_FreeSurface(view);
        SDL_UpdateWindowSurface(box.window);
    }

    // After a resize: the window surface is new; the scene stays at the
    // top-left at 1:1 and the rest shows the window's colour.
    void Refit() {
        SDL_Surface* target = WindowPixels();
        if (!target || !form_) return;
        SDL_FillRect(target, nullptr,
                     SDL_MapRGB(target->format, RedOf(form_->Color), GreenOf(form_->Color), BlueOf(form_->Color)));
        ShowWindowPixels(nullptr, 0);
        Push(TInputEvent::Expose);
    }

    TKeyTarget TargetOf(Uint32 windowId) {
        if (BoxFor(windowId)) return TKeyTarget::Box;
        return IsMain(windowId) ? TKeyTarget::Main : TKeyTarget::Other;
    }

    void TranslateMouse(const SDL_MouseButtonEvent& m) {
        if (m.button != SDL_BUTTON_LEFT) return;
        if (BoxWindow* box = BoxFor(m.windowID)) {
            if (m.type == SDL_MOUSEBUTTONUP && box->ok.BoundsRect().Contains(m.x / scale_, m.y / scale_))
                Push(TInputEvent::CloseBox);
            return;
        }
        if (!IsMain(m.windowID)) return;
        Push(m.type == SDL_MOUSEBUTTONDOWN ? TInputEvent::MouseDown : TInputEvent::MouseUp, 0, m.x / scale_,
             m.y / scale_);
    }

    void TranslateWindow(const SDL_WindowEvent& w) {
        if (BoxWindow* box = BoxFor(w.windowID)) {
            if (w.event == SDL_WINDOWEVENT_CLOSE) Push(TInputEvent::CloseBox);
            if (w.event == SDL_WINDOWEVENT_EXPOSED) PaintBox(*box);
            return;
        }
        if (!IsMain(w.windowID)) return;
        switch (w.event) {
            case SDL_WINDOWEVENT_CLOSE: Push(TInputEvent::CloseWindow); break;
            case SDL_WINDOWEVENT_EXPOSED:
                // Show the whole window again (the part beyond the scene
                // too); the scene is then repainted over it.
                ShowWindowPixels(nullptr, 0);
                Push(TInputEvent::Expose);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: Refit(); break;
            default: break;
        }
    }

    // A window of ours destroyed from outside: a help box counts as closed,
    // the game window as closed by the player.
    void TranslateSystemEvent(const SDL_SysWMmsg& message) {
        unsigned long gone = X11DestroyedWindow(message);
        if (!gone) return;
        if (gone == xWindow_) {
            windowGone_ = true;
            Push(TInputEvent::CloseWindow);
        } else if (!boxes_.empty() && gone == boxes_.back()->xWindow) {
            Push(TInputEvent::CloseBox);
        }
    }

    void Translate(const SDL_Event& e) {
        switch (e.type) {
            case SDL_SYSWMEVENT: TranslateSystemEvent(*e.syswm.msg); break;
            case SDL_QUIT:
                // SDL's only word that the compositor has gone.
                if (WaylandConnectionLost(window_)) {
                    displayLost_ = true;
                    throw TPlatformError(kDisplayLost);
                }
                Push(TInputEvent::CloseWindow);
                break;
            case SDL_WINDOWEVENT: TranslateWindow(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: keyboard_.Translate(e, TargetOf(e.key.windowID), pending_); break;
            case SDL_TEXTINPUT: keyboard_.Translate(e, TargetOf(e.text.windowID), pending_); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: TranslateMouse(e.button); break;
            default: break;  // the wake event only ends the wait
        }
    }

    TRealClock clock_;
    TForm* form_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Surface* sceneView_ = nullptr;
    std::unique_ptr<TX11Picture> picture_;  // plain X11: the window's pixels go through Xlib
    std::unique_ptr<TWaylandPicture> waylandPicture_;  // native Wayland: through shared memory
    SDL_Surface* ownPixels_ = nullptr;      // with picture_: the window's pixels
    // Wake and MakeAlarm read these two on worker threads: both are set
    // once, in the constructor, before any worker starts.
    Uint32 wakeEvent_ = 0;  // ends SDL's own wait
    std::unique_ptr<TX11Sleep> xSleep_;  // null without X11 in the build
    int scale_ = 1;       // window pixels per scene pixel, each way
    bool x11_ = false;            // SDL's X11 driver shows the windows
    unsigned long xWindow_ = 0;   // the game window's X window
    void* xDisplay_ = nullptr;    // the X display, kept to the end
    bool windowGone_ = false;     // destroyed from outside: nothing more to show there
    bool displayLost_ = false;    // the Wayland compositor has gone: nothing more to show anywhere
    bool mayHaveEvents_ = true;  // the display may have sent something not yet taken
    TKeyboard keyboard_;
    bool endSignalTaken_ = false;  // the close it asks for is queued
    std::unique_ptr<TEndSignalWatch> signalWatch_;  // other displays only: wakes SDL on an end signal
    std::deque<TInputEvent> pending_;
    std::vector<std::unique_ptr<BoxWindow>> boxes_;
    std::vector<SDL_Window*> spareBoxes_;  // closed box windows kept for the next box
};

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<DesktopBackend>(); }
