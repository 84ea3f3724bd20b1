// Waits without threads: the game's UI thread is the page's own and must
// give it back to the browser to sleep; the page's calls (input, a decoded
// picture) come in meanwhile and wake it (web_sleep.js). The workers are
// fibers the UI thread runs (web_fiber.cpp).
#include "web_wait.h"

extern "C" {
// The page's thread: back to the browser until `ms` have passed or a wake.
void kelvaro_sleep(double ms);
// Ends that sleep once the page's current task is done.
void kelvaro_wake();
}

void SleepOnWord(std::atomic<std::uint32_t>& word, std::uint32_t seen, double ms) {
    if (word.load() == seen) kelvaro_sleep(ms);
}

void WakeWord(std::atomic<std::uint32_t>& word) {
    word.fetch_add(1);
    kelvaro_wake();
}

TFiberMaker WorkerFibers() { return &MakeFiber; }
