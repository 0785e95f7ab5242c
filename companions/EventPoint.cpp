/*
 * Calling and Called record under m_lock which cookie is being delivered and on which thread.
 * Unadvise removes the sink, then sleeps on m_callEnded while that cookie is still being delivered
 * on another thread.
 */
#include "companions/EventPoint.h"

namespace {

using Guard = zav::CLockGuard<zav::CSrwLock>;

} // namespace

STDMETHODIMP CEventPoint::QueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IConnectionPoint, static_cast<IConnectionPoint*>(this)}});
}

void CEventPoint::Calling(DWORD cookie)
{
    Guard g(m_lock);
    m_callingCookie = cookie;
    m_callingThread = ::GetCurrentThreadId();
}

void CEventPoint::Called()
{
    {
        Guard g(m_lock);
        m_callingCookie = 0;
        m_callingThread = 0;
    }
    m_callEnded.WakeAll();
}

STDMETHODIMP CEventPoint::Unadvise(DWORD cookie)
{
    const HRESULT hr = m_point.Unadvise(cookie);
    if (FAILED(hr))
        return hr;
    // A delivery that took this sink before it was removed ends first.
    const DWORD self = ::GetCurrentThreadId();
    Guard g(m_lock);
    // A loop, since every Called wakes all waiters and another delivery may already be under way.
    while (m_callingCookie == cookie && m_callingThread != self)
        m_callEnded.Wait(g, INFINITE);
    return hr;
}
