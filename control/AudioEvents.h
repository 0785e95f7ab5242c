#pragma once

#include <windows.h>

#include "com/Lock.h"
#include "com/ModuleLock.h"
#include "control/AudioEventor.h"
#include "zavtarvex5.h"

// The sink the control advises on the audio player's event point. It
// forwards events 1, 2 and 4 by DISPID to its target.
//
// The player fires on a thread of its own, so a call can be under way while
// the control goes away. The target is therefore read and cleared under the
// sink's lock, and a forwarded call holds that lock: once Detach returns, no
// call reaches the target any more. The player may hold the sink past the
// control's release, so the sink keeps the control's module loaded.
class CAudioEvents final : private zav::CModuleLock, public _IQuenda5Events
{
public:
    explicit CAudioEvents(CAudioEventor* target);

    // Cuts the sink off from its target; waits for a call in progress.
    void Detach();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** ppTypeInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    virtual ~CAudioEvents() = default;

    CAudioEventor* m_pTarget;   // not owned; guarded by m_csTarget
    volatile LONG m_lRefCount;
    zav::CCriticalSection m_csTarget;
};
