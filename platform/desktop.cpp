// The desktop backend: one SDL window showing the surface, typed
// characters, the mouse, and message boxes as small windows of our own.
#include <SDL.h>
#include <SDL_ttf.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>

#include "backend.h"
#include "controls.h"
#include "form.h"
#include "text.h"

// In x11_connection.cpp, away from the X headers' macros.
double X11DisplayDpi(SDL_Window* window);
void* X11Display(SDL_Window* window);
int X11ConnectionFd(void* display);
int X11EventsWaiting(void* display);

namespace {

std::string SdlReason(const std::string& otherwise = "unknown reason") {
    // SDL sometimes leaves a stale or garbled message; say something plain then.
    const char* reason = SDL_GetError();
    if (!reason || !*reason) return otherwise;
    for (const char* p = reason; *p; ++p)
        if (*p < 32 || *p > 126) return otherwise;
    return reason;
}

// Only a real display will do: SDL would otherwise fall back to drawing
// off screen, and the player would see nothing at all.
void OpenDisplay() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    std::string drivers;
    if (wayland && *wayland) drivers = "wayland";
    if (x11 && *x11) drivers += drivers.empty() ? "x11" : ",x11";
    if (drivers.empty()) throw TPlatformError("cannot open a window: no display is set (DISPLAY is empty)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::string where = x11 && *x11 ? std::string("the display \"") + x11 + "\" cannot be reached"
                                        : "the display cannot be reached";
        throw TPlatformError("cannot open a window: " + SdlReason(where));
    }
}

// A timer's alarm: a timerfd on the monotonic clock (the real clock's own),
// in the set of alarms that the loop's sleep watches. Setting it from a
// worker moves the sleep's deadline without waking the UI thread.
class TimerfdAlarm : public TAlarm {
public:
    TimerfdAlarm(int fd, int set) : fd_(fd) {
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = fd_;
        epoll_ctl(set, EPOLL_CTL_ADD, fd_, &watch);
    }
    ~TimerfdAlarm() override { close(fd_); }

    void Set(TMicros due) override {
        itimerspec when{};  // all zero: silent
        if (due != kNever) {
            due = std::max<TMicros>(due, 1);  // zero would silence it
            when.it_value = {time_t(due / 1000000), long(due % 1000000) * 1000};
        }
        timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
    }

private:
    int fd_;
};

// A message box: caption, text, one OK button.
struct BoxWindow {
    SDL_Window* window = nullptr;
    std::unique_ptr<TSurface> surface;
    TButton ok;
    std::string text;
    TFont font;
    int textX = 0, textY = 0;
};

class DesktopBackend : public TBackend {
public:
    DesktopBackend() {
        // Software presenting: the surface is ours, SDL only shows it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        OpenDisplay();
        if (TTF_Init() != 0) {
            std::string reason = SdlReason();
            SDL_Quit();
            throw TPlatformError("cannot draw text: " + reason);
        }
        wakeEvent_ = SDL_RegisterEvents(1);
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        alarmSet_ = epoll_create1(EPOLL_CLOEXEC);
    }

    ~DesktopBackend() override {
        CloseWindow();
        while (!boxes_.empty()) CloseMessageBox();
        TTF_Quit();
        SDL_Quit();
        if (wakeFd_ >= 0) close(wakeFd_);
        if (alarmSet_ >= 0) close(alarmSet_);
    }

    TClock& Clock() override { return clock_; }
    bool VirtualTime() const override { return false; }

    void OpenWindow(TForm& form) override {
        form_ = &form;
        window_ = SDL_CreateWindow(form.Caption.c_str(), form.Left, form.Top, form.ClientWidth(),
                                   form.ClientHeight(), SDL_WINDOW_RESIZABLE);
        if (!window_) throw TPlatformError("cannot open a window: " + SdlReason());
        // On a display of about twice the usual density (96 dpi) the scene is
        // shown twice as large, each pixel a crisp 2 x 2 block; the game
        // itself still paints in its own pixels.
        scale_ = std::max(1, int(X11DisplayDpi(window_) / 96 + 0.25));
        if (scale_ > 1) SDL_SetWindowSize(window_, form.ClientWidth() * scale_, form.ClientHeight() * scale_);
        // The position is the window's outer corner: move the client area in by the frame.
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0 && (top || left))
            SDL_SetWindowPosition(window_, form.Left + left, form.Top + top);
        SDL_StartTextInput();
        // On X11 the loop sleeps on the display's connection itself: one
        // exact wait per step, and a wake from a worker costs one write
        // instead of a message through the X server.
        if (wakeFd_ >= 0) display_ = X11Display(window_);
        if (display_) displayFd_ = X11ConnectionFd(display_);
        watchesAlarms_.store(displayFd_ >= 0 && alarmSet_ >= 0);
        Refit();
    }

    void CloseWindow() override {
        if (sceneView_) SDL_FreeSurface(sceneView_);
        sceneView_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        form_ = nullptr;
        watchesAlarms_.store(false);
        displayFd_ = -1;
        display_ = nullptr;
    }

    void Present(TSurface& surface, const std::vector<TRect>& changed) override {
        if (!window_) return;
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        if (!sceneView_ || sceneView_->pixels != surface.Row(0)) {
            if (sceneView_) SDL_FreeSurface(sceneView_);
            sceneView_ = SDL_CreateRGBSurfaceWithFormatFrom(surface.Row(0), surface.Width(), surface.Height(), 32,
                                                            surface.Width() * 4, SDL_PIXELFORMAT_RGB888);
        }
        std::vector<SDL_Rect> rects;
        for (const TRect& r : changed) {
            SDL_Rect rect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
            SDL_Rect dst{rect.x * scale_, rect.y * scale_, rect.w * scale_, rect.h * scale_};
            if (scale_ == 1) SDL_BlitSurface(sceneView_, &rect, target, &dst);
            else SDL_BlitScaled(sceneView_, &rect, target, &dst);  // nearest: whole blocks
            rects.push_back(dst);
        }
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
        mayHaveEvents_ = true;
    }

    bool PollEvent(TInputEvent& event) override {
        SDL_Event e;
        // Asking the display costs a system call; skip it when nothing can
        // have come since the last time it had nothing.
        if (pending_.empty() && (displayFd_ < 0 || mayHaveEvents_ || EventsTaken())) {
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
        if (left <= 0) return;
        if (displayFd_ < 0) return WaitWithSdl(left);
        // Events the display has already sent may sit in Xlib's queue, where
        // the connection no longer shows them: take them first.
        if (mayHaveEvents_) {
            SDL_PumpEvents();
            mayHaveEvents_ = false;
        }
        if (EventsTaken()) return;
        pollfd fds[3] = {{displayFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {alarmSet_, POLLIN, 0}};
        timespec timeout{time_t(left / 1000000), long(left % 1000000) * 1000};
        ppoll(fds, 3, left == kNever ? nullptr : &timeout, nullptr);
        if (fds[0].revents) mayHaveEvents_ = true;
        if (fds[1].revents & POLLIN) {
            eventfd_t count;
            eventfd_read(wakeFd_, &count);
        }
        if (fds[2].revents & POLLIN) QuietRungAlarms();
    }

    std::unique_ptr<TAlarm> MakeAlarm() override {
        // Only the sleep on the X connection watches alarms; SDL's own wait cannot.
        if (!watchesAlarms_.load()) return nullptr;
        int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_unique<TimerfdAlarm>(fd, alarmSet_);
    }

    void Wake() override {
        if (displayFd_ >= 0) {
            eventfd_write(wakeFd_, 1);
            return;
        }
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    void OpenMessageBox(const std::string& caption, const std::string& text) override {
        auto box = std::make_unique<BoxWindow>();
        box->text = text;
        if (form_) box->font = form_->Font;
        TTextSize size = MeasureText(box->font, text);
        int width = std::max(size.Width + 2 * 24, 160);
        int height = size.Height + 24 + 16 + 25 + 12;
        box->textX = (width - size.Width) / 2;
        box->textY = 24;
        box->ok.Caption = "OK";
        box->ok.Font = box->font;
        box->ok.SetBounds((width - 75) / 2, height - 25 - 12, 75, 25);
        box->ok.SetFocused(true);
        box->window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_ALWAYS_ON_TOP);
        if (!box->window) throw TPlatformError("cannot open a message box: " + SdlReason());
        if (window_) SDL_SetWindowModalFor(box->window, window_);
        box->surface = std::make_unique<TSurface>(width, height, clBtnFace);
        SDL_RaiseWindow(box->window);
        PaintBox(*box);
        boxes_.push_back(std::move(box));
        mayHaveEvents_ = true;
    }

    void CloseMessageBox() override {
        if (boxes_.empty()) return;
        SDL_DestroyWindow(boxes_.back()->window);
        boxes_.pop_back();
        if (window_) SDL_RaiseWindow(window_);
        mayHaveEvents_ = true;
    }

private:
    // A rung timerfd stays readable until read; the timer it rang for is
    // due now, and the loop runs it after this wait.
    void QuietRungAlarms() {
        epoll_event rung[8];
        int count = epoll_wait(alarmSet_, rung, 8, 0);
        for (int i = 0; i < count; ++i) {
            std::uint64_t expirations;
            [[maybe_unused]] ssize_t got = read(rung[i].data.fd, &expirations, sizeof expirations);
        }
    }

    // Events already taken off the connection, by SDL or by Xlib during any
    // call: the connection's descriptor no longer shows them.
    bool EventsTaken() {
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || (display_ && X11EventsWaiting(display_) > 0);
    }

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
        SDL_BlitSurface(view, nullptr, target, nullptr);
        SDL_FreeSurface(view);
        SDL_UpdateWindowSurface(box.window);
    }

    // After a resize: the window surface is new; the scene stays at the
    // top-left at 1:1 and the rest shows the window's colour.
    void Refit() {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target || !form_) return;
        SDL_FillRect(target, nullptr,
                     SDL_MapRGB(target->format, RedOf(form_->Color), GreenOf(form_->Color), BlueOf(form_->Color)));
        SDL_UpdateWindowSurface(window_);
        mayHaveEvents_ = true;
        Push(TInputEvent::Expose);
    }

    void TranslateKey(const SDL_KeyboardEvent& key) {
        if (BoxFor(key.windowID)) {
            SDL_Keycode k = key.keysym.sym;
            if (key.type == SDL_KEYDOWN &&
                (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE || k == SDLK_ESCAPE))
                Push(TInputEvent::CloseBox);
            return;
        }
        // Space clicks the focused button when it comes up, but only if it
        // went down in this window: not the Space that closed a message box.
        if (key.keysym.sym == SDLK_SPACE) {
            if (key.type == SDL_KEYDOWN && !key.repeat) spaceWentDown_ = IsMain(key.windowID);
            if (key.type == SDL_KEYUP && spaceWentDown_) {
                spaceWentDown_ = false;
                if (IsMain(key.windowID)) Push(TInputEvent::SpaceUp);
            }
            return;
        }
        if (key.type == SDL_KEYUP) return;
        // Keys that type a character but bring no text of their own.
        switch (key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER: Push(TInputEvent::Return); break;
            case SDLK_TAB: Push(TInputEvent::Tab); break;
            case SDLK_BACKSPACE: Push(TInputEvent::Char, '\b'); break;
            case SDLK_ESCAPE: Push(TInputEvent::Char, '\x1b'); break;
            default: break;
        }
    }

    void TranslateText(const SDL_TextInputEvent& text) {
        if (!IsMain(text.windowID)) return;
        // One character per code point; those beyond Latin-1 arrive as '?'.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text.text);
        while (*p) {
            unsigned cp = *p;
            int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
            if (extra) cp &= 0x3F >> extra;
            ++p;
            for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
            Push(TInputEvent::Char, cp < 256 ? char(cp) : '?');
        }
    }

    void TranslateMouse(const SDL_MouseButtonEvent& m) {
        if (m.button != SDL_BUTTON_LEFT) return;
        if (BoxWindow* box = BoxFor(m.windowID)) {
            if (m.type == SDL_MOUSEBUTTONUP && box->ok.BoundsRect().Contains(m.x, m.y)) Push(TInputEvent::CloseBox);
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
                SDL_UpdateWindowSurface(window_);
                mayHaveEvents_ = true;
                Push(TInputEvent::Expose);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: Refit(); break;
            default: break;
        }
    }

    void Translate(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: Push(TInputEvent::CloseWindow); break;
            case SDL_WINDOWEVENT: TranslateWindow(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: TranslateKey(e.key); break;
            case SDL_TEXTINPUT: TranslateText(e.text); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: TranslateMouse(e.button); break;
            default: break;  // the wake event only ends the wait
        }
    }

    TRealClock clock_;
    TForm* form_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Surface* sceneView_ = nullptr;
    Uint32 wakeEvent_ = 0;
    int wakeFd_ = -1;     // workers write here to end the UI thread's sleep
    int displayFd_ = -1;  // the X connection, when there is one
    int alarmSet_ = -1;   // epoll set of the timers' timerfds, watched by the sleep
    std::atomic<bool> watchesAlarms_{false};  // the sleep is on the X connection
    int scale_ = 1;       // window pixels per scene pixel, each way
    void* display_ = nullptr;  // the X display, when there is one
    bool mayHaveEvents_ = true;
    bool spaceWentDown_ = false;  // the display may have sent something not yet taken
    std::deque<TInputEvent> pending_;
    std::vector<std::unique_ptr<BoxWindow>> boxes_;
};

}  // namespace

std::unique_ptr<TBackend> MakeDesktopBackend() { return std::make_unique<DesktopBackend>(); }
