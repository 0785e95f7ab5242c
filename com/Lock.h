#pragma once

#include <windows.h>

#include <new>

#include "com/Result.h"

namespace zav {

// A critical section whose initialisation can fail (it allocates). The
// plain form raises the failure as the HRESULT of the Win32 error; the
// std::nothrow form is for holders that must report it as a result instead
// (a DLL's global module, the base of every COM object), which ask
// IsInitialised before the first Enter.
class CCriticalSection
{
public:
    CCriticalSection()
    {
        if (!Initialise())
            ThrowLastError();
    }
    explicit CCriticalSection(std::nothrow_t) noexcept { Initialise(); }
    ~CCriticalSection()
    {
        if (m_bInitialised)
            ::DeleteCriticalSection(&m_cs);
    }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    bool IsInitialised() const { return m_bInitialised; }
    void Enter() { ::EnterCriticalSection(&m_cs); }
    // Enters when that needs no wait: the lock is free or already the caller's.
    bool TryEnter() { return ::TryEnterCriticalSection(&m_cs) != FALSE; }
    void Leave() { ::LeaveCriticalSection(&m_cs); }

private:
    friend class CConditionVariable;

    bool Initialise() noexcept
    {
        m_bInitialised = ::InitializeCriticalSectionAndSpinCount(&m_cs, 0) != FALSE;
        return m_bInitialised;
    }

    CRITICAL_SECTION m_cs{};
    bool m_bInitialised = false;
};

// A slim lock, exclusive only: it cannot fail to initialise and is not
// recursive.
class CSrwLock
{
public:
    CSrwLock() = default;
    CSrwLock(const CSrwLock&) = delete;
    CSrwLock& operator=(const CSrwLock&) = delete;

    void Enter() { ::AcquireSRWLockExclusive(&m_lock); }
    void Leave() { ::ReleaseSRWLockExclusive(&m_lock); }

private:
    friend class CConditionVariable;

    SRWLOCK m_lock = SRWLOCK_INIT;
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

// Holds a critical section for a scope only if that needs no wait: for a
// caller that must not wait for whoever holds it.
class CTryAutoLock
{
public:
    explicit CTryAutoLock(CCriticalSection& cs) : m_cs(cs), m_bHeld(cs.TryEnter()) {}
    ~CTryAutoLock()
    {
        if (m_bHeld)
            m_cs.Leave();
    }
    CTryAutoLock(const CTryAutoLock&) = delete;
    CTryAutoLock& operator=(const CTryAutoLock&) = delete;

    bool Held() const { return m_bHeld; }

private:
    CCriticalSection& m_cs;
    const bool m_bHeld;
};

// Lets a guard's lock go for a scope and takes it again when the scope ends,
// also by an exception: a call out made between two moves under the lock.
// The lock must be held once only (a recursive hold would stay held).
template <class TLock>
class CUnlockGuard
{
public:
    explicit CUnlockGuard(CLockGuard<TLock>& held) : m_lock(held.Lock()) { m_lock.Leave(); }
    ~CUnlockGuard() { m_lock.Enter(); }
    CUnlockGuard(const CUnlockGuard&) = delete;
    CUnlockGuard& operator=(const CUnlockGuard&) = delete;

private:
    TLock& m_lock;
};

// A condition variable over a critical section or a slim lock. Wait
// releases the guard's lock while it sleeps and holds it again on return;
// the lock must be entered once only (a recursive hold would stay held and
// deadlock).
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
    bool Wait(CLockGuard<CSrwLock>& held, DWORD boundMs)
    {
        return ::SleepConditionVariableSRW(&m_cv, &held.Lock().m_lock, boundMs, 0) != FALSE;
    }
    void WakeAll() { ::WakeAllConditionVariable(&m_cv); }

private:
    CONDITION_VARIABLE m_cv;
};

} // namespace zav
