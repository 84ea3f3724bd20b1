// Preloaded into the game by the tests to hold its closing up, as a worker
// stuck on something would: once the file named by KELVARO_TEST_HOLD_JOINS
// exists, a thread join on the main thread says so on stderr and never
// returns.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int pthread_join(pthread_t thread, void** result) {
    using Join = int (*)(pthread_t, void**);
    static Join real = reinterpret_cast<Join>(dlsym(RTLD_NEXT, "pthread_join"));
    const char* hold = std::getenv("KELVARO_TEST_HOLD_JOINS");
    if (hold && gettid() == getpid() && access(hold, F_OK) == 0) {
        const char line[] = "kelvaro-test: closing held\n";
        if (write(2, line, sizeof line - 1) < 0) {
        }
        for (;;) pause();
    }
    return real(thread, result);
}
