#pragma once

#include <windows.h>

#include "com/Result.h"

namespace zav {

// A critical section whose initialisation can fail (it allocates); the
// failure is raised as the HRESULT of the Win32 error.
class CCriticalSection
{
public:
    CCriticalSection()
    {
        if (!::InitializeCriticalSectionAndSpinCount(&m_cs, 0))
            ThrowLastError();
    }
    ~CCriticalSection() { ::DeleteCriticalSection(&m_cs); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { ::EnterCriticalSection(&m_cs); }
    void Leave() { ::LeaveCriticalSection(&m_cs); }

private:
    friend class CConditionVariable;

    CRITICAL_SECTION m_cs;
};

// Scope guard for any lock with Enter/Leave. A helper that needs the lock
// held takes the guard by reference, so it cannot be called without it.
template <class TLock>
class CLockGuard
{
public:
    explicit CLockGuard(TLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CLockGuard() { m_lock.Leave(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

    TLock& Lock() const { return m_lock; }

private:
    TLock& m_lock;
};

using CAutoLock = CLockGuard<CCriticalSection>;

// A condition variable over a critical section. Wait releases the guard's
// lock while it sleeps and holds it again on return; the lock must be
// entered once only (a recursive hold would stay held and deadlock).
class CConditionVariable
{
public:
    CConditionVariable() { ::InitializeConditionVariable(&m_cv); }
    CConditionVariable(const CConditionVariable&) = delete;
    CConditionVariable& operator=(const CConditionVariable&) = delete;

    // False when boundMs passed without a wake (a wake may also be spurious:
    // callers test their condition again).
    bool Wait(CAutoLock& held, DWORD boundMs)
    {
        return ::SleepConditionVariableCS(&m_cv, &held.Lock().m_cs, boundMs) != FALSE;
    }
    void WakeAll() { ::WakeAllConditionVariable(&m_cv); }

private:
    CONDITION_VARIABLE m_cv;
};

} // namespace zav
