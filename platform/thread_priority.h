// Setting the calling thread's priority: one small file per system
// (thread_posix.cpp, thread_win32.cpp), chosen by the build.
#pragma once
#include "thread.h"

// Below normal lowers the calling thread alone; normal and above leave it
// as it is (raising a priority needs rights a game lacks).
void SetThisThreadPriority(TThreadPriority priority);
