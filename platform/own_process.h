// What the game's process needs of the system around it: standard
// descriptors that are really open, and the signals that end it. Defined
// by linux/process_posix.cpp; on Windows and in the browser, which send no
// such signals, by process_without_signals.cpp, with the fatal error's box
// in win32/process_win32.cpp and web/web_system.cpp; what only POSIX
// offers is in linux/process_posix.h. (Not "process.h": mingw-w64's own pthread.h
// includes a <process.h> of Windows.)
#pragma once
#include <string>

#include "backend.h"

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null.
// Call it first thing, before anything opens a file or a connection: a
// launcher may start the game with stderr closed, and the X connection
// would otherwise become descriptor 2 and take every warning in its stream.
// A write to a pipe whose reader has gone fails instead of ending the game.
void KeepStandardDescriptorsOpen();

// A failure that ends the game and that no window of the game can show
// (it came before the window opened, or the box in it failed): in a box
// of the system's own where a windowed program has no console to write to
// (Windows). Elsewhere nothing: stderr is where the words go.
void ShowFatalError(const std::string& title, const std::string& text);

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

// A backend's share of the above: an end signal is a close of the game's
// window, queued once, at the top of its PollEvent.
class TEndSignalClose {
public:
    void QueueOnce(TEventQueue& out) {
        if (queued_ || !EndSignalArrived()) return;
        queued_ = true;
        out.Push(TInputEvent::CloseWindow);
    }

private:
    bool queued_ = false;
};
