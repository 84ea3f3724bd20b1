// The process where the system owns it and sends it no terminal signals: a
// windowed program on Windows, the page in a browser. No standard
// descriptors to mend, no end signals to catch: closing the window (or the
// tab) ends it. The Windows and browser builds take this file; Linux has
// linux/process_posix.cpp.
#include "own_process.h"

void KeepStandardDescriptorsOpen() {}
void CatchEndSignals() {}
bool EndSignalArrived() { return false; }
int EndSignalFd() { return -1; }
