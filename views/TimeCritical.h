#pragma once

#include <windows.h>

// The DirectDraw views run a conversion followed by a blit, and a fill
// followed by a blit, at time-critical priority, so a frame reaches the
// screen in one piece on a loaded machine. Afterwards the calling thread is
// set to normal priority, not back to what it had: the playback thread
// raises itself again for its own waits.
class CTimeCriticalScope
{
public:
    CTimeCriticalScope() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }
    ~CTimeCriticalScope() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL); }
    CTimeCriticalScope(const CTimeCriticalScope&) = delete;
    CTimeCriticalScope& operator=(const CTimeCriticalScope&) = delete;
};
