#pragma once

#include <ocidl.h>
#include <olectl.h>

#include <vector>

#include "com/ObjectRoot.h"

namespace zav {

// A connection point that lives inside its owner object: its references are
// the owner's, and its sink list is guarded by the owner's object lock.
// Unadvise empties a slot, which a later Advise may fill again; cookies come
// from a counter and are never reused in the point's life, so a stale cookie
// cannot remove another client's sink.
//
// Unadvise does not wait for a delivery in progress to the sink it removes:
// that call holds its own reference and may still run after Unadvise returns.
// A point that must wait wraps this one and watches its firings
// (CSinkCallWatch).
class CConnectionPoint final : public IConnectionPoint
{
public:
    CConnectionPoint(CComObjectRoot& owner, IConnectionPointContainer* container, const IID& iid)
        : m_owner(owner), m_pContainer(container), m_iid(iid)
    {
    }
    ~CConnectionPoint();
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;

    // What a firing that begins now covers: the slots there are, empty ones
    // included, and the cookies below the next one to be handed out.
    struct CFiringExtent
    {
        size_t slots;
        DWORD nextCookie;
    };
    CFiringExtent FiringExtent();
    // The cookie of the connection in slot i; 0 for an empty slot or one
    // past the end.
    DWORD CookieAt(size_t i);
    // The sink in slot i, with a reference for the caller, while that slot
    // still holds the connection `cookie`; null once it is gone. The lock is
    // held only for the look-up, never while the caller uses the sink.
    void GetSink(size_t i, DWORD cookie, IUnknown** ppSink);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_pContainer->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pContainer->Release(); }
    STDMETHODIMP GetConnectionInterface(IID* piid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppContainer) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* pCookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

private:
    struct CSlot
    {
        IUnknown* pSink; // one reference; null in an empty slot
        DWORD cookie;
    };

    CComObjectRoot& m_owner;
    IConnectionPointContainer* m_pContainer; // the owner itself: not counted
    const IID& m_iid;
    std::vector<CSlot> m_slots; // guarded by the owner's lock
    DWORD m_nextCookie = 1;     // guarded by the owner's lock
};

// IConnectionPointContainer's two operations over a fixed list of the
// owner's points, whatever kind each point is; every container of ours
// answers through these.
HRESULT FindConnectionPointIn(std::initializer_list<IConnectionPoint*> points, REFIID riid, IConnectionPoint** ppCP);
HRESULT EnumConnectionPointsOf(std::initializer_list<IConnectionPoint*> points, IEnumConnectionPoints** ppEnum);

} // namespace zav
