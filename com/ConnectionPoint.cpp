/*
 * Keeps a connection point's sinks in reusable slots guarded by the owner's lock, with each
 * connection given a fresh cookie from a counter. Advise stores the sink's event-interface
 * reference; Unadvise empties the slot and releases outside the lock. A firing walks the slots
 * through FiringExtent, CookieAt and GetSink, taking the lock only for each step.
 */
#include "com/ConnectionPoint.h"

#include <utility>

#include "com/Boundary.h"
#include "com/ComPtr.h"
#include "com/Enumerators.h"
#include "com/Lock.h"

namespace zav {

// Each sink still advised holds one reference of the point's; empty slots hold null.
CConnectionPoint::~CConnectionPoint()
{
    for (const CSlot& slot : m_slots)
        if (slot.pSink)
            slot.pSink->Release();
}

CConnectionPoint::CFiringExtent CConnectionPoint::FiringExtent()
{
    CLockGuard<CComObjectRoot> lock(m_owner);
    return {m_slots.size(), m_nextCookie};
}

DWORD CConnectionPoint::CookieAt(size_t i)
{
    CLockGuard<CComObjectRoot> lock(m_owner);
    return i < m_slots.size() && m_slots[i].pSink ? m_slots[i].cookie : 0;
}

void CConnectionPoint::GetSink(size_t i, DWORD cookie, IUnknown** ppSink)
{
    CLockGuard<CComObjectRoot> lock(m_owner);
    *ppSink = nullptr;
    // The cookie check catches a slot emptied and refilled since CookieAt: cookie 3 read from slot
    // 0, then Unadvise(3) and an Advise putting cookie 7 there, gives null.
    if (i < m_slots.size() && m_slots[i].pSink && m_slots[i].cookie == cookie) {
        *ppSink = m_slots[i].pSink;
        (*ppSink)->AddRef();
    }
}

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    return QueryInterfaceTable(riid, ppv, {{&IID_IConnectionPoint, static_cast<IConnectionPoint*>(this)}});
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* piid)
{
    if (!piid)
        return E_POINTER;
    *piid = m_iid;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppContainer)
{
    if (!ppContainer)
        return E_POINTER;
    *ppContainer = m_pContainer;
    m_pContainer->AddRef();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* pCookie)
{
    if (!pCookie)
        return E_POINTER;
    *pCookie = 0;
    if (!sink)
        return E_POINTER;
    CComPtr<IUnknown> events;
    // What is stored is the sink's answer for the event interface; a sink that refuses, or answers
    // with null, cannot connect.
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&events))) || !events)
        return CONNECT_E_CANNOTCONNECT;

    // On a failure the sink is released after the lock.
    return CatchHResult([&] {
        CLockGuard<CComObjectRoot> lock(m_owner);
        size_t slot = 0;
        // The first empty slot is reused: with slots [A, empty, B] the new sink goes in slot 1,
        // and only a full list grows.
        while (slot < m_slots.size() && m_slots[slot].pSink)
            ++slot;
        if (slot == m_slots.size())
            m_slots.push_back({});
        // A push_back that runs out of memory throws before Detach, so events still owns the sink
        // and the result is E_OUTOFMEMORY.
        m_slots[slot] = {events.Detach(), m_nextCookie++};
        *pCookie = m_slots[slot].cookie;
        return S_OK;
    });
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie)
{
    IUnknown* sink = nullptr;
    {
        CLockGuard<CComObjectRoot> lock(m_owner);
        for (CSlot& slot : m_slots) {
            if (slot.pSink && slot.cookie == cookie) {
                sink = std::exchange(slot.pSink, nullptr);
                break;
            }
        }
    }
    if (!sink)
        return CONNECT_E_NOCONNECTION;
    // Outside the lock: the sink's last Release may call back into us.
    sink->Release();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    return CatchHResult([&] {
        std::vector<CONNECTDATA> connections;
        // The snapshot takes its references before the lock lets an Unadvise in.
        CLockGuard<CComObjectRoot> lock(m_owner);
        connections.reserve(m_slots.size());
        for (const CSlot& slot : m_slots)
            if (slot.pSink)
                connections.push_back({slot.pSink, slot.cookie});
        // Create AddRefs every sink while the lock is still held, so no Unadvise can drop one
        // between the snapshot and the copy.
        return CEnumConnections::Create(connections, ppEnum);
    });
}

HRESULT FindConnectionPointIn(std::initializer_list<IConnectionPoint*> points, REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    for (IConnectionPoint* point : points) {
        IID iid;
        // The first point whose own connection interface equals riid wins and is handed out with a
        // reference.
        if (SUCCEEDED(point->GetConnectionInterface(&iid)) && IsEqualIID(riid, iid)) {
            *ppCP = point;
            point->AddRef();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EnumConnectionPointsOf(std::initializer_list<IConnectionPoint*> points, IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    return CEnumConnectionPoints::Create(points, ppEnum);
}

} // namespace zav
