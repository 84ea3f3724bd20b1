// What the game's process needs of the system around it: standard
// descriptors that are really open, and the signals that end it. One file
// per system: linux/process_posix.cpp, win32/process_win32.cpp. (Not "process.h":
// mingw-w64's own pthread.h includes a <process.h> of Windows.)
#pragma once
#include <functional>
#include <memory>

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null.
// Call it first thing, before anything opens a file or a connection: a
// launcher may start the game with stderr closed, and the X connection
// would otherwise become descriptor 2 and take every warning in its stream.
void KeepStandardDescriptorsOpen();

// Ctrl+C in the terminal, SIGTERM, a hang-up: the game ends as a close of
// its window ends it. The handler only marks the signal and makes a
// descriptor readable; the UI thread, which watches it, does the closing.
// A signal the game was started with ignored (nohup) stays ignored. After
// the first, the next such signal has its usual action again: a closing
// that hangs still ends at a second Ctrl+C.
void CatchEndSignals();
bool EndSignalArrived();
// Readable from the first such signal on, and stays so; -1 before
// CatchEndSignals, or when no descriptor could be had.
int EndSignalFd();

// For a sleep that cannot watch EndSignalFd itself (SDL's own wait): a
// small thread calls `wake` once, when the first end signal comes. The
// watch ends when the returned object is destroyed; null when no thread or
// descriptor could be had (a signal is then seen at the next wake-up).
// POSIX only: the SDL desktop's.
class TEndSignalWatch {
public:
    virtual ~TEndSignalWatch() = default;
};
std::unique_ptr<TEndSignalWatch> WatchEndSignals(std::function<void()> wake);

// While it lives, nothing is written on stderr: for a library that says in
// its own words what the game then says once, for the player. POSIX only.
class TQuietStderr {
public:
    TQuietStderr();
    ~TQuietStderr();
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int saved_ = -1;
};
