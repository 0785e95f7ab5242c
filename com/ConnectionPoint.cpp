#include "com/ConnectionPoint.h"

#include <new>

#include "com/ComPtr.h"
#include "com/Enumerators.h"
#include "com/Lock.h"

namespace zav {

CConnectionPoint::~CConnectionPoint()
{
    for (IUnknown* sink : m_sinks)
        if (sink)
            sink->Release();
}

size_t CConnectionPoint::SinkCount()
{
    CLockGuard<CComObjectRoot> lock(m_owner);
    return m_sinks.size();
}

bool CConnectionPoint::GetSink(size_t i, IUnknown** ppSink)
{
    CLockGuard<CComObjectRoot> lock(m_owner);
    *ppSink = nullptr;
    if (i >= m_sinks.size())
        return false;
    *ppSink = m_sinks[i];
    if (*ppSink)
        (*ppSink)->AddRef();
    return true;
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
    IUnknown* events = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&events))) || !events)
        return CONNECT_E_CANNOTCONNECT;

    CLockGuard<CComObjectRoot> lock(m_owner);
    size_t slot = 0;
    while (slot < m_sinks.size() && m_sinks[slot])
        ++slot;
    if (slot == m_sinks.size()) {
        try {
            m_sinks.push_back(nullptr);
        } catch (const std::bad_alloc&) {
            events->Release();
            return E_OUTOFMEMORY;
        }
    }
    m_sinks[slot] = events;
    *pCookie = static_cast<DWORD>(slot + 1);
    return S_OK;
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie)
{
    IUnknown* sink = nullptr;
    {
        CLockGuard<CComObjectRoot> lock(m_owner);
        if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1])
            return CONNECT_E_NOCONNECTION;
        sink = m_sinks[cookie - 1];
        m_sinks[cookie - 1] = nullptr;
    }
    // Outside the lock: the sink's last Release may call back into us.
    sink->Release();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    std::vector<CONNECTDATA> connections;
    // The snapshot takes its references before the lock lets an Unadvise in.
    CLockGuard<CComObjectRoot> lock(m_owner);
    try {
        connections.reserve(m_sinks.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < m_sinks.size(); ++i)
        if (m_sinks[i])
            connections.push_back({m_sinks[i], static_cast<DWORD>(i + 1)});
    return CEnumConnections::Create(connections, ppEnum);
}

HRESULT FindConnectionPointIn(std::initializer_list<CConnectionPoint*> points, REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    for (CConnectionPoint* point : points) {
        if (IsEqualIID(riid, point->Iid())) {
            *ppCP = point;
            point->AddRef();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EnumConnectionPointsOf(std::initializer_list<CConnectionPoint*> points, IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    std::vector<IConnectionPoint*> items;
    try {
        items.assign(points.begin(), points.end());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CEnumConnectionPoints::Create(items, ppEnum);
}

} // namespace zav
