// The process on Windows: a windowed program has no standard descriptors
// to mend and gets no terminal signals; closing its window ends it.
#include "own_process.h"

void KeepStandardDescriptorsOpen() {}
void CatchEndSignals() {}
bool EndSignalArrived() { return false; }
int EndSignalFd() { return -1; }
