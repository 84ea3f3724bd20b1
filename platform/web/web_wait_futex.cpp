// Waits with threads: the game's UI thread is a worker and sleeps on a futex,
// with a timeout in fractions of a millisecond.
#include <emscripten/threading.h>

#include "web_wait.h"

void SleepOnWord(std::atomic<std::uint32_t>& word, std::uint32_t seen, double ms) {
    emscripten_futex_wait(&word, seen, ms);  // returns at once if the word moved since `seen`
}

void WakeWord(std::atomic<std::uint32_t>& word) {
    word.fetch_add(1);
    emscripten_futex_wake(&word, 1);
}

TFiberMaker WorkerFibers() { return nullptr; }
