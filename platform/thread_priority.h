// The calling thread's priority and id: one small file per system
// (linux/thread_posix.cpp, win32/thread_win32.cpp), chosen by the build.
#pragma once
#include "thread.h"

// Below normal lowers the calling thread alone, counted from the program's
// own priority; normal and above leave it as it is (raising a priority
// needs rights a game lacks).
void SetThisThreadPriority(TThreadPriority priority);

// The system's id of the calling thread.
int CurrentThreadId();
