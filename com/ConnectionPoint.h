#pragma once

#include <ocidl.h>
#include <olectl.h>

#include <vector>

#include "com/ObjectRoot.h"

namespace zav {

// A connection point that lives inside its owner object: its references are
// the owner's, and its sink list is guarded by the owner's object lock.
// Cookies are slot numbers from 1; Unadvise empties a slot, which a later
// Advise may fill again.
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

    const IID& Iid() const { return m_iid; }

    // How many slots the list has now, empty ones included.
    size_t SinkCount();
    // The sink in slot i with a reference for the caller (null for an empty
    // slot); false when i is past the end. The lock is held only for the
    // look-up, never while the caller uses the sink.
    bool GetSink(size_t i, IUnknown** ppSink);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_pContainer->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pContainer->Release(); }
    STDMETHODIMP GetConnectionInterface(IID* piid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppContainer) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* pCookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

private:
    CComObjectRoot& m_owner;
    IConnectionPointContainer* m_pContainer; // the owner itself: not counted
    const IID& m_iid;
    std::vector<IUnknown*> m_sinks;          // guarded by the owner's lock
};

// The container's two operations over a fixed list of the owner's points.
HRESULT FindConnectionPointIn(std::initializer_list<CConnectionPoint*> points, REFIID riid, IConnectionPoint** ppCP);
HRESULT EnumConnectionPointsOf(std::initializer_list<CConnectionPoint*> points, IEnumConnectionPoints** ppEnum);

} // namespace zav
