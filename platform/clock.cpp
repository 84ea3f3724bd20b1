/*
 * Reads the system's steady clock as whole microseconds for timing.
 */
#include "clock.h"

#include <chrono>

TMicros TRealClock::Now() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
