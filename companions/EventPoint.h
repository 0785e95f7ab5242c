#pragma once

#include <ocidl.h>

#include "com/ConnectionPoint.h"
#include "com/Lock.h"

// A connection point whose Unadvise also waits for an event being delivered
// on another thread: once it returns, the sink it cut off is called no more.
// The owner holds the delivery lock while it calls sinks; on the delivering
// thread itself (a sink unadvising from inside an event) nothing waits.
class CEventPoint final : public IConnectionPoint
{
public:
    CEventPoint(zav::CComObjectRoot& owner, IConnectionPointContainer* container, const IID& iid,
                zav::CCriticalSection& delivery)
        : m_point(owner, container, iid), m_delivery(delivery)
    {
    }

    zav::CConnectionPoint& Inner() { return m_point; }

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
    zav::CConnectionPoint m_point;
    zav::CCriticalSection& m_delivery; // the owner's
};
