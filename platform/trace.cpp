/*
 * Writes a label with a steady-clock time in microseconds, good for measuring intervals, not
 * dates.
 */
#include "trace.h"

#ifdef KELVARO_TRACE
#include <chrono>
#include <cstdio>

void Trace(const char* what) {
    using namespace std::chrono;
    long long us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "trace %s %lld\n", what, us);
}
#endif
