/*
 * Gives the sink its COM identity and its dispatch. The count starts at 1, which is the maker's
 * reference, so the maker releases it once when it is done with the sink.
 */
#include "control/AudioEvents.h"

CAudioEvents::CAudioEvents(CAudioEventor* target) : m_pTarget(target), m_lRefCount(1) {}

void CAudioEvents::Detach()
{
    zav::CAutoLock lock(m_csTarget);
    m_pTarget = nullptr;
}

STDMETHODIMP CAudioEvents::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // All three interfaces return the same pointer, so the sink has one identity whichever of them
    // is asked for.
    if (IsEqualIID(riid, DIID__IQuenda5Events) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<_IQuenda5Events*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CAudioEvents::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_lRefCount));
}

STDMETHODIMP_(ULONG) CAudioEvents::Release()
{
    const LONG n = ::InterlockedDecrement(&m_lRefCount);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

// No type information is offered, so callers reach the events only by DISPID through Invoke.
STDMETHODIMP CAudioEvents::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAudioEvents::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAudioEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAudioEvents::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    void (CAudioEventor::*handler)() = nullptr;
    switch (dispid) {
    case 1: handler = &CAudioEventor::OnAudioEvent1; break;
    case 2: handler = &CAudioEventor::OnAudioEvent2; break;
    case 4: handler = &CAudioEventor::OnAudioEvent4; break;
    // An unknown DISPID returns E_NOTIMPL without taking the lock; the arguments and the result
    // are never read for any DISPID.
    default: return E_NOTIMPL;
    }
    zav::CAutoLock lock(m_csTarget);
    if (m_pTarget)
        (m_pTarget->*handler)();
    return S_OK;
}
