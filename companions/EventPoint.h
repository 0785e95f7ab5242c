#pragma once

#include <ocidl.h>

#include "com/ConnectionPoint.h"
#include "com/FireEvent.h"
#include "com/Lock.h"

// A connection point whose Unadvise also waits for an event being delivered
// to the sink it removes, on another thread: once it returns, that sink is
// called no more. It waits for nothing else, so a host's sink blocked in an
// event (in SendMessage to the unadvising thread, say) cannot hold up the
// removal of another sink; and on the delivering thread itself (a sink
// unadvising from inside an event) it never waits.
class CEventPoint final : public IConnectionPoint, private zav::CSinkCallWatch
{
public:
    CEventPoint(zav::CComObjectRoot& owner, IConnectionPointContainer* container, const IID& iid)
        : m_point(owner, container, iid)
    {
    }

    // Calls the event on every sink; one delivering thread at a time.
    void Fire(DISPID dispid) { zav::FireEvent(m_point, dispid, nullptr, this); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_point.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_point.Release(); }
    STDMETHODIMP GetConnectionInterface(IID* piid) override { return m_point.GetConnectionInterface(piid); }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** pp) override
    {
        return m_point.GetConnectionPointContainer(pp);
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* pCookie) override { return m_point.Advise(sink, pCookie); }
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override { return m_point.EnumConnections(ppEnum); }

private:
    void Calling(DWORD cookie) override;
    void Called() override;

    zav::CConnectionPoint m_point;
    zav::CSrwLock m_lock;                // the two fields below
    zav::CConditionVariable m_callEnded; // woken by Called
    DWORD m_callingCookie = 0;           // 0: no call in progress
    DWORD m_callingThread = 0;
};
