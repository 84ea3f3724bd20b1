// Thread starts that fail, as on a system out of memory, for the check of
// how the game in a browser tells the player: linked into a copy of the
// game with -Wl,--wrap=pthread_create (every std::thread start goes through
// it). The UI thread starts its three workers; the spawner's own start of
// the animator, the first made by a worker, fails, once the title shows.
#include <emscripten/threading.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                                     void* argument) {
    // The page's own thread starts the one main runs on; the first start
    // made from any other thread is the UI thread's.
    static std::atomic<pthread_t> uiThread{};
    if (!emscripten_is_main_browser_thread()) {
        pthread_t none{};
        uiThread.compare_exchange_strong(none, pthread_self());
        if (!pthread_equal(uiThread.load(), pthread_self())) return EAGAIN;
    }
    return __real_pthread_create(thread, attributes, body, argument);
}
