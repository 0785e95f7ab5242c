#pragma once

#include <windows.h>

namespace zav {

// Starts a thread that keeps the DLL holding this code loaded while it runs:
// the reference is taken before the thread exists and dropped as it exits,
// by FreeLibraryAndExitThread. A worker that outlives every object of the
// DLL (one left behind in a stuck host or source call) can so still finish
// in our code. Null, with the last error set, when no thread could be made.
HANDLE StartPinnedThread(void (*body)(void*), void* arg, bool suspended = false);

} // namespace zav
