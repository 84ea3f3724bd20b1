// Fibers on Windows: the system's own. The game runs its workers as
// threads here; these let the cooperative scheduler be tested on this
// system too, as the browser build without threads runs it.
#include <windows.h>

#include "fiber.h"

namespace {

constexpr SIZE_T kStackBytes = 256 * 1024;  // as a worker thread's in the browser

// The loop's thread becomes a fiber itself at its first switch, and stays
// one: only a fiber may switch to another.
void* LoopFiber() {
    thread_local void* loop = nullptr;
    if (!loop) loop = ConvertThreadToFiber(nullptr);
    return loop;
}

class Win32Fiber : public TFiber {
public:
    explicit Win32Fiber(std::function<void()> entry) : entry_(std::move(entry)) {
        own_ = CreateFiber(kStackBytes, &Win32Fiber::Start, this);
    }
    ~Win32Fiber() override {
        if (own_) DeleteFiber(own_);
    }
    bool Made() const { return own_ != nullptr; }

    void Resume() override {
        loop_ = LoopFiber();
        SwitchToFiber(own_);
    }
    void Suspend() override { SwitchToFiber(loop_); }

private:
    // A fiber's function must never return (that would end the thread):
    // once the entry has, it hands the thread back for good.
    static void WINAPI Start(void* self) {
        auto* fiber = static_cast<Win32Fiber*>(self);
        fiber->entry_();
        for (;;) fiber->Suspend();
    }

    std::function<void()> entry_;
    void* own_ = nullptr;
    void* loop_ = nullptr;
};

}  // namespace

std::unique_ptr<TFiber> MakeFiber(std::function<void()> entry) {
    auto fiber = std::make_unique<Win32Fiber>(std::move(entry));
    if (!fiber->Made()) return nullptr;
    return fiber;
}
