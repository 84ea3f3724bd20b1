// How the game's UI thread waits for the page, in either browser build.
// With threads it is a worker of its own and sleeps on a futex; without,
// it is the page's own thread and goes back to the browser until a
// timeout or a wake (Asyncify), and its workers are fibers it runs itself.
#pragma once
#include <atomic>
#include <cstdint>

#include "fiber.h"

// Sleeps until `word` is woken, if it still holds `seen`, or `ms` have
// passed (INFINITY: no timeout). It may return early; callers look again.
void SleepOnWord(std::atomic<std::uint32_t>& word, std::uint32_t seen, double ms);
// Bumps `word` and wakes its sleeper; any thread (the page's, mostly).
void WakeWord(std::atomic<std::uint32_t>& word);
// How the workers run: threads (null) or fibers.
TFiberMaker WorkerFibers();
