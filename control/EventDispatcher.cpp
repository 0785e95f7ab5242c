#include "control/EventDispatcher.h"

#include "com/FireEvent.h"
#include "resources/InterfaceCodes.h"

namespace {

// Without a post, the event thread still looks at the quit flag this often.
constexpr DWORD kEventIdleMs = 500;

} // namespace

void CEventDispatcher::PostEvent(DISPID dispid)
{
    {
        zav::CAutoLock lock(m_csEvents);
        m_aEvents.push_back(dispid);
    }
    m_hEventSignal.Set();
}

DISPID CEventDispatcher::TakeEvent()
{
    zav::CAutoLock lock(m_csEvents);
    if (m_aEvents.empty())
        return 0;
    const DISPID dispid = m_aEvents.front();
    m_aEvents.erase(m_aEvents.begin());
    return dispid;
}

void CEventDispatcher::Fire(DISPID dispid) const { zav::FireEvent(m_point, dispid, &m_bQuit); }

void CEventDispatcher::EventLoop()
{
    while (!m_bQuit.load()) {
        ::WaitForSingleObject(m_hEventSignal.Get(), kEventIdleMs);
        for (DISPID dispid; !m_bQuit.load() && (dispid = TakeEvent()) != 0;) {
            if (dispid >= kDispOnTimer && dispid <= kDispOnEndPlay)
                Fire(dispid);
        }
    }
}

// The period runs from the end of one firing to the start of the next.
void CEventDispatcher::TimerLoop()
{
    if (m_bQuit.load())
        return;
    ::WaitForSingleObject(m_hStopEvent.Get(), m_nTimerPeriod);
    while (!m_bQuit.load()) {
        Fire(kDispOnTimer);
        ::WaitForSingleObject(m_hStopEvent.Get(), m_nTimerPeriod);
    }
}

void CEventDispatcher::SignalQuit()
{
    m_hStopEvent.Set();
    m_hEventSignal.Set();
}

void CEventDispatcher::DropPending()
{
    zav::CAutoLock lock(m_csEvents);
    std::vector<DISPID>().swap(m_aEvents);
}
