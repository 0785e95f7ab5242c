#include "com/FireEvent.h"
#include "control/Tarvex5.h"
#include "resources/InterfaceCodes.h"

// Events are never fired on the thread that causes them: DISPIDs go through
// the event queue to the event thread, which calls every sink in order.

void CTarvex5::PostEvent(DISPID dispid)
{
    {
        zav::CAutoLock lock(m_csEvents);
        m_aEvents.push_back(dispid);
    }
    ::SetEvent(m_hEventSignal.Get());
}

DISPID CTarvex5::TakeEvent()
{
    zav::CAutoLock lock(m_csEvents);
    if (m_aEvents.empty())
        return 0;
    const DISPID dispid = m_aEvents.front();
    m_aEvents.erase(m_aEvents.begin());
    return dispid;
}

void CTarvex5::EventLoop(CTarvex5* self)
{
    while (!self->m_bQuit.load()) {
        ::WaitForSingleObject(self->m_hEventSignal.Get(), 500);
        if (self->m_bQuit.load())
            return;
        for (DISPID dispid; (dispid = self->TakeEvent()) != 0;) {
            if (dispid >= kDispOnTimer && dispid <= kDispOnEndPlay)
                zav::FireEvent(self->m_cpEvents, dispid);
        }
    }
}

// The period runs from the end of one firing to the start of the next.
void CTarvex5::TimerLoop(CTarvex5* self)
{
    if (self->m_bQuit.load())
        return;
    ::WaitForSingleObject(self->m_hStopEvent.Get(), self->m_nTimerPeriod);
    while (!self->m_bQuit.load()) {
        zav::FireEvent(self->m_cpEvents, kDispOnTimer);
        ::WaitForSingleObject(self->m_hStopEvent.Get(), self->m_nTimerPeriod);
    }
}
