// Preloaded into the game by the tests to stand for a system that has no
// threads to give (memory or a limit used up). KELVARO_TEST_NO_THREADS says
// which starts fail: "all", or "from-threads" (only those a worker makes).
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const char* which = std::getenv("KELVARO_TEST_NO_THREADS");
    bool fromAThread = gettid() != getpid();
    if (which && (std::strcmp(which, "all") == 0 || (std::strcmp(which, "from-threads") == 0 && fromAThread)))
        return EAGAIN;
    return real(thread, attributes, body, argument);
}
