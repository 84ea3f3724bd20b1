// The UI thread's sleep on the X connection (Linux: linux/fd_sleep.h).
#include "x11.h"  // first: the X headers' macros must not reach the standard ones it includes

#include <atomic>

#include <X11/Xlib.h>

#include "linux/fd_sleep.h"

namespace {

class X11Sleep : public TX11Sleep {
public:
    explicit X11Sleep(std::unique_ptr<TFdSleep> sleep) : sleep_(std::move(sleep)) {}

    bool Attach(SDL_Window* window) override {
        display_ = static_cast<Display*>(X11HandlesOf(window).display);
        displayFd_ = display_ ? ConnectionNumber(display_) : -1;
        attached_.store(displayFd_ >= 0);
        return displayFd_ >= 0;
    }

    void Detach() override {
        attached_.store(false);
        display_ = nullptr;
        displayFd_ = -1;
    }

    bool Attached() const override { return attached_.load(); }

    // Asks nothing of the server.
    bool EventsQueued() override {
        return display_ && XEventsQueued(display_, QueuedAlready) > 0;
    }

    bool Sleep(TMicros left) override { return sleep_->Sleep(displayFd_, left); }

    void Wake() override { sleep_->Wake(); }

    std::unique_ptr<TAlarm> MakeAlarm() override {
        if (!attached_.load()) return nullptr;
        return sleep_->MakeAlarm();
    }

private:
    // Workers use it: it is made once, before any worker starts.
    const std::unique_ptr<TFdSleep> sleep_;
    std::atomic<bool> attached_{false};  // the window comes and goes while the workers run
    Display* display_ = nullptr;
    int displayFd_ = -1;
};

}  // namespace

std::unique_ptr<TX11Sleep> MakeX11Sleep() {
    std::unique_ptr<TFdSleep> sleep = MakeFdSleep();
    return sleep ? std::make_unique<X11Sleep>(std::move(sleep)) : nullptr;
}
