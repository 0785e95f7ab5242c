/*
 * Implements the control's event sink as a minimal IDispatch. It answers only to IUnknown,
 * IDispatch and the control's events interface, and turns each Invoke into either a counter
 * increment or a posted window message.
 */
#include "tools/zavplay/EventLog.h"

#include "zavtarvex5.h"

STDMETHODIMP CEventLog::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, DIID__ITarvex5Events))
        return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP CEventLog::GetTypeInfoCount(UINT* pCount)
{
    if (pCount)
        *pCount = 0;
    return S_OK;
}

STDMETHODIMP CEventLog::GetTypeInfo(UINT, LCID, ITypeInfo** ppInfo)
{
    if (ppInfo)
        *ppInfo = nullptr;
    return E_NOTIMPL;
}

// Arguments are ignored. DISPID 1 is only counted, on the calling thread, and never touches the
// window. Every other DISPID is posted without waiting, so the host handles it later in its own
// message loop.
STDMETHODIMP CEventLog::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    if (id == 1)
        ++m_nTimers;
    else
        ::PostMessageW(m_hWnd, kEventMessage, static_cast<WPARAM>(id), 0);
    return S_OK;
}
