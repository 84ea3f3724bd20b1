// The process on Windows: a windowed program has no standard descriptors
// to mend and gets no terminal signals (process_without_signals.cpp); its
// fatal errors go in a box of the system's.
#include "win32.h"

#include "own_process.h"

// Blocks until OK: nothing of the game runs any more.
void ShowFatalError(const std::string& title, const std::string& text) {
    MessageBoxW(nullptr, Utf16(text).c_str(), Utf16(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}
