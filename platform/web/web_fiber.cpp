// Fibers in a browser page without threads: emscripten's, which switch by
// putting a whole stack aside and taking another up (Asyncify). The
// workers' own stacks are small: they wait in the scheduler, a few calls
// deep.
#include <emscripten/fiber.h>

#include <cstdlib>

#include "fiber.h"

namespace {

constexpr std::size_t kStackBytes = 128 * 1024;
constexpr std::size_t kPutAsideBytes = 16 * 1024;  // a worker's stack while it is switched out
// The loop's stack, put aside while a worker runs: the whole game's UI,
// from main down to the scheduler.
constexpr std::size_t kLoopPutAsideBytes = 64 * 1024;

struct Memory {
    explicit Memory(std::size_t bytes) : size(bytes), at(std::aligned_alloc(16, bytes)) {}
    ~Memory() { std::free(at); }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    std::size_t size;
    void* at;
};

// The loop's context: one for every fiber, since one runs at a time.
emscripten_fiber_t& Loop() {
    static Memory putAside(kLoopPutAsideBytes);
    static emscripten_fiber_t loop;
    static bool made = false;
    if (!made) {
        emscripten_fiber_init_from_current_context(&loop, putAside.at, putAside.size);
        made = true;
    }
    return loop;
}

class WebFiber : public TFiber {
public:
    explicit WebFiber(std::function<void()> entry) : entry_(std::move(entry)) {
        emscripten_fiber_init(&own_, &WebFiber::Start, this, stack_.at, stack_.size, putAside_.at, putAside_.size);
    }

    bool Made() const { return stack_.at && putAside_.at; }
    void Resume() override { emscripten_fiber_swap(&Loop(), &own_); }
    void Suspend() override { emscripten_fiber_swap(&own_, &Loop()); }

private:
    // The entry never returns off the fiber's stack: it switches back, and
    // is never resumed again.
    static void Start(void* self) {
        auto* fiber = static_cast<WebFiber*>(self);
        fiber->entry_();
        fiber->Suspend();
    }

    std::function<void()> entry_;
    Memory stack_{kStackBytes};
    Memory putAside_{kPutAsideBytes};
    emscripten_fiber_t own_{};
};

}  // namespace

std::unique_ptr<TFiber> MakeFiber(std::function<void()> entry) {
    auto fiber = std::make_unique<WebFiber>(std::move(entry));
    if (!fiber->Made()) return nullptr;
    return fiber;
}
