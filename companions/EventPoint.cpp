#include "companions/EventPoint.h"

STDMETHODIMP CEventPoint::QueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IConnectionPoint, static_cast<IConnectionPoint*>(this)}});
}

STDMETHODIMP CEventPoint::Unadvise(DWORD cookie)
{
    const HRESULT hr = m_point.Unadvise(cookie);
    if (SUCCEEDED(hr)) {
        // A delivery that took the sink before it was removed ends first.
        zav::CAutoLock wait(m_delivery);
    }
    return hr;
}
