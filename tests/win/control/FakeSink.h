#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "zavtarvex5.h"

// A host's event sink: records each DISPID with the thread it came on. It
// can fail every call, block inside OnTimer until released, unadvise itself
// from inside OnChangeState, or drop a reference it was handed (the host's
// last) inside a given event, timing that Release.
class FakeSink final : public IDispatch
{
public:
    FakeSink()
        : m_released(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_dropped(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        InitializeCriticalSection(&m_cs);
    }
    ~FakeSink()
    {
        CloseHandle(m_released);
        CloseHandle(m_entered);
        CloseHandle(m_dropped);
        DeleteCriticalSection(&m_cs);
    }

    struct Call
    {
        DISPID id;
        DWORD thread;
    };

    std::vector<Call> Calls()
    {
        EnterCriticalSection(&m_cs);
        std::vector<Call> copy = m_calls;
        LeaveCriticalSection(&m_cs);
        return copy;
    }
    std::vector<DISPID> Ids(bool withTimer = false)
    {
        std::vector<DISPID> ids;
        for (const Call& c : Calls())
            if (withTimer || c.id != 1)
                ids.push_back(c.id);
        return ids;
    }
    size_t Count(DISPID id)
    {
        size_t n = 0;
        for (const Call& c : Calls())
            n += c.id == id;
        return n;
    }

    HRESULT result = S_OK;
    bool blockInTimer = false;
    bool blockInChange = false; // OnChangeState, likewise
    IConnectionPoint* unadviseFrom = nullptr; // with unadviseCookie: on the first OnChangeState
    DWORD unadviseCookie = 0;
    std::function<void(DISPID)> inside; // called inside every event, after it is recorded

    void WaitEntered(DWORD ms) { WaitForSingleObject(m_entered, ms); }

    // Takes over one reference to `owned` and releases it inside the first
    // event `id`.
    void DropInside(DISPID id, IUnknown* owned)
    {
        m_dropOn = id;
        InterlockedExchangePointer(reinterpret_cast<void**>(&m_owned), owned);
    }
    // False when the bound passed first; then the time the Release took.
    bool WaitDropped(DWORD ms) { return WaitForSingleObject(m_dropped, ms) == WAIT_OBJECT_0; }
    ULONGLONG DropMs() const { return m_dropMs; }
    void Unblock() { SetEvent(m_released); }
    LONG refs() const { return m_refs; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, DIID__ITarvex5Events))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        EnterCriticalSection(&m_cs);
        m_calls.push_back({id, GetCurrentThreadId()});
        LeaveCriticalSection(&m_cs);
        if (inside)
            inside(id);
        if ((id == 1 && blockInTimer) || (id == 2 && blockInChange)) {
            SetEvent(m_entered);
            WaitForSingleObject(m_released, INFINITE);
        }
        if (id == m_dropOn) {
            if (auto* owned = static_cast<IUnknown*>(InterlockedExchangePointer(reinterpret_cast<void**>(&m_owned), nullptr))) {
                const ULONGLONG start = GetTickCount64();
                owned->Release();
                m_dropMs = GetTickCount64() - start;
                SetEvent(m_dropped);
            }
        }
        if (id == 2 && unadviseFrom) {
            IConnectionPoint* cp = unadviseFrom;
            unadviseFrom = nullptr;
            cp->Unadvise(unadviseCookie);
        }
        return result;
    }

private:
    volatile LONG m_refs = 0;
    HANDLE m_released;
    HANDLE m_entered;
    HANDLE m_dropped;
    DISPID m_dropOn = 0;
    IUnknown* m_owned = nullptr;
    ULONGLONG m_dropMs = 0;
    CRITICAL_SECTION m_cs;
    std::vector<Call> m_calls;
};
