#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>

// The host's sink for the control's events. The control calls it on its
// own event and timer threads; OnTimer is only counted, the other two are
// posted to the host window as kEventMessage (wParam: the DISPID), so the
// host handles them on its own thread, in order.
class CEventLog final : public IDispatch
{
public:
    static constexpr UINT kEventMessage = WM_APP + 1;

    explicit CEventLog(HWND hWnd) : m_hWnd(hWnd) {}

    long Timers() const { return m_nTimers.load(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRefs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_nRefs; } // lives on the host's stack
    STDMETHODIMP GetTypeInfoCount(UINT* pCount) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    const HWND m_hWnd;
    std::atomic<ULONG> m_nRefs{0};
    std::atomic<long> m_nTimers{0};
};
