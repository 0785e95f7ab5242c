#include "companions/EventPoint.h"

STDMETHODIMP CEventPoint::QueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IConnectionPoint, static_cast<IConnectionPoint*>(this)}});
}

void CEventPoint::Calling(DWORD cookie)
{
    ::AcquireSRWLockExclusive(&m_lock);
    m_callingCookie = cookie;
    m_callingThread = ::GetCurrentThreadId();
    ::ReleaseSRWLockExclusive(&m_lock);
}

void CEventPoint::Called()
{
    ::AcquireSRWLockExclusive(&m_lock);
    m_callingCookie = 0;
    m_callingThread = 0;
    ::ReleaseSRWLockExclusive(&m_lock);
    ::WakeAllConditionVariable(&m_callEnded);
}

STDMETHODIMP CEventPoint::Unadvise(DWORD cookie)
{
    const HRESULT hr = m_point.Unadvise(cookie);
    if (FAILED(hr))
        return hr;
    // A delivery that took this sink before it was removed ends first.
    const DWORD self = ::GetCurrentThreadId();
    ::AcquireSRWLockExclusive(&m_lock);
    while (m_callingCookie == cookie && m_callingThread != self)
        ::SleepConditionVariableSRW(&m_callEnded, &m_lock, INFINITE, 0);
    ::ReleaseSRWLockExclusive(&m_lock);
    return hr;
}
