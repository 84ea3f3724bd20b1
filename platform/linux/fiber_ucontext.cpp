// Fibers on Linux: ucontext's own stacks and switches. The game runs its
// workers as threads here; these let the cooperative scheduler be tested
// on the desktop, as the browser build without threads runs it.
// The sanitizers are told of every switch: AddressSanitizer would take the
// other stack's frames for overflows, ThreadSanitizer the fibers' turns
// for one thread racing itself.
#include <ucontext.h>

#include <cstdint>
#include <vector>

#include "fiber.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define KELVARO_ASAN_FIBERS 1
#endif
// ThreadSanitizer's switch comes right before the switch itself, in the
// same function: a call around it would enter on one stack and leave on
// the other.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define KELVARO_TSAN_FIBERS 1
#define TSAN_SWITCH_TO(fiber) __tsan_switch_to_fiber((fiber), 0)
#else
#define TSAN_SWITCH_TO(fiber) (void)0
#endif

namespace {

constexpr std::size_t kStackBytes = 256 * 1024;  // as a worker thread's in the browser

class UcontextFiber : public TFiber {
public:
    explicit UcontextFiber(std::function<void()> entry) : entry_(std::move(entry)), stack_(kStackBytes) {
        getcontext(&own_);
        own_.uc_stack.ss_sp = stack_.data();
        own_.uc_stack.ss_size = stack_.size();
        own_.uc_link = nullptr;  // the entry never returns off its stack: it switches back itself
        auto self = reinterpret_cast<std::uintptr_t>(this);
        makecontext(&own_, reinterpret_cast<void (*)()>(&UcontextFiber::Start), 2, unsigned(self >> 32),
                    unsigned(self & 0xffffffffu));
#ifdef KELVARO_TSAN_FIBERS
        tsanOwn_ = __tsan_create_fiber(0);
#endif
    }

    ~UcontextFiber() override {
#ifdef KELVARO_TSAN_FIBERS
        __tsan_destroy_fiber(tsanOwn_);
#endif
    }

    void Resume() override {
#ifdef KELVARO_TSAN_FIBERS
        tsanLoop_ = __tsan_get_current_fiber();
#endif
        SwitchingTo(stack_.data(), stack_.size(), &loopFake_);
        TSAN_SWITCH_TO(tsanOwn_);
        swapcontext(&loop_, &own_);
        ArrivedInLoop(loopFake_);
    }

    void Suspend() override {
        SwitchingTo(loopBottom_, loopSize_, &ownFake_);
        TSAN_SWITCH_TO(tsanLoop_);
        swapcontext(&own_, &loop_);
        ArrivedInFiber(ownFake_);
    }

private:
    static void Start(unsigned high, unsigned low) {
        auto* self = reinterpret_cast<UcontextFiber*>((std::uintptr_t(high) << 32) | low);
        self->ArrivedInFiber(nullptr);
        self->entry_();
        // Off this stack for good: the loop may free it.
        self->SwitchingTo(self->loopBottom_, self->loopSize_, nullptr);
        TSAN_SWITCH_TO(self->tsanLoop_);
        setcontext(&self->loop_);
    }

    // A sanitizer's bookkeeping around a switch; nothing without one.
    void SwitchingTo([[maybe_unused]] const void* bottom, [[maybe_unused]] std::size_t size,
                     [[maybe_unused]] void** fake) {
#ifdef KELVARO_ASAN_FIBERS
        __sanitizer_start_switch_fiber(fake, bottom, size);
#endif
    }
    // Back in the fiber, from the loop, whose stack it notes; or back in the loop.
    void ArrivedInFiber([[maybe_unused]] void* fake) {
#ifdef KELVARO_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(fake, &loopBottom_, &loopSize_);
#endif
    }
    void ArrivedInLoop([[maybe_unused]] void* fake) {
#ifdef KELVARO_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    }

    std::function<void()> entry_;
    std::vector<char> stack_;
    ucontext_t own_{};
    ucontext_t loop_{};
    const void* loopBottom_ = nullptr;
    std::size_t loopSize_ = 0;
    void* loopFake_ = nullptr;
    void* ownFake_ = nullptr;
    [[maybe_unused]] void* tsanOwn_ = nullptr;
    [[maybe_unused]] void* tsanLoop_ = nullptr;
};

}  // namespace

std::unique_ptr<TFiber> MakeFiber(std::function<void()> entry) {
    return std::make_unique<UcontextFiber>(std::move(entry));
}
