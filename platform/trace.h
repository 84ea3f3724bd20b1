// Timestamps for the benchmarks. Only a build with KELVARO_TRACE writes
// them (to stderr, one line each: "trace <what> <microseconds>"); in the
// game as shipped these calls are empty.
#pragma once

#ifdef KELVARO_TRACE
void Trace(const char* what);
#else
inline void Trace(const char*) {}
#endif
