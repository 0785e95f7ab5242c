/*
 * Wraps a Win32 critical section that guards the fakes' own state; Hold enters it when built and
 * leaves it when destroyed.
 */
#pragma once

#include <windows.h>

// A critical section for the fakes' own state, and its scope guard.
class FakeLock
{
public:
    FakeLock() { ::InitializeCriticalSection(&m_cs); }
    ~FakeLock() { ::DeleteCriticalSection(&m_cs); }
    FakeLock(const FakeLock&) = delete;
    FakeLock& operator=(const FakeLock&) = delete;

    class Hold
    {
    public:
        // The same thread may enter again while holding it, since critical sections are recursive.
        explicit Hold(FakeLock& lock) : m_lock(lock) { ::EnterCriticalSection(&m_lock.m_cs); }
        ~Hold() { ::LeaveCriticalSection(&m_lock.m_cs); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        FakeLock& m_lock;
    };

private:
    CRITICAL_SECTION m_cs;
};
