#include <new>

#include "control/Tarvex5.h"

// Events are never fired on the thread that causes them: codes go through
// the event queue to the event thread, which calls every sink in order.

void CTarvex5::PostEvent(int code)
{
    {
        zav::CAutoLock lock(m_csEvents);
        try {
            m_aEvents.push_back(code);
        } catch (const std::bad_alloc&) {
            zav::ThrowHResult(E_OUTOFMEMORY);
        }
    }
    ::SetEvent(m_hEventSignal);
}

int CTarvex5::TakeEvent()
{
    zav::CAutoLock lock(m_csEvents);
    if (m_aEvents.empty())
        return 0;
    const int code = m_aEvents.front();
    m_aEvents.erase(m_aEvents.begin());
    return code;
}

// The object lock is held only while one sink is taken and AddRef'd, never
// during Invoke: a sink may call us, Advise or Unadvise from inside.
void CTarvex5::FireEvent(DISPID dispid)
{
    IUnknown* sink = nullptr;
    for (size_t i = 0; m_cpEvents.GetSink(i, &sink); ++i) {
        if (!sink)
            continue;
        VARIANT result;
        ::VariantInit(&result);
        DISPPARAMS noArgs = {nullptr, nullptr, 0, 0};
        static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &noArgs, &result,
                                              nullptr, nullptr);
        ::VariantClear(&result);
        sink->Release();
    }
}

void CTarvex5::EventLoop(CTarvex5* self)
{
    while (!self->m_bQuit.load()) {
        ::WaitForSingleObject(self->m_hEventSignal, 500);
        if (self->m_bQuit.load())
            return;
        for (int code; (code = self->TakeEvent()) != 0;) {
            if (code >= 1 && code <= 3)
                self->FireEvent(code);
        }
    }
}

// The period runs from the end of one firing to the start of the next.
void CTarvex5::TimerLoop(CTarvex5* self)
{
    if (self->m_bQuit.load())
        return;
    ::WaitForSingleObject(self->m_hStopEvent, self->m_nTimerPeriod);
    while (!self->m_bQuit.load()) {
        self->FireEvent(1);
        ::WaitForSingleObject(self->m_hStopEvent, self->m_nTimerPeriod);
    }
}
