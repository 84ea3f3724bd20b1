// Thread starts that fail, as on a system out of memory, for the checks of
// how the game tells the player: linked into a copy of the game with
// -Wl,--wrap=pthread_create (every std::thread start goes through it).
//   KELVARO_TEST_NO_THREADS=all           every start fails
//   KELVARO_TEST_NO_THREADS=from-threads  only starts made by a worker fail
#include <windows.h>

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
const DWORD kMainThread = GetCurrentThreadId();  // static start-up runs on the main thread
}

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                                     void* argument) {
    const char* which = std::getenv("KELVARO_TEST_NO_THREADS");
    if (which && std::strcmp(which, "all") == 0) return EAGAIN;
    if (which && std::strcmp(which, "from-threads") == 0 && GetCurrentThreadId() != kMainThread) return EAGAIN;
    return __real_pthread_create(thread, attributes, body, argument);
}
