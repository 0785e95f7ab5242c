#pragma once

#include <windows.h>
#include <objbase.h>

#include <functional>

// Helpers shared by the Windows test groups. Bounds here only keep a broken
// build from hanging: tests assert order and counts, not timing.

constexpr DWORD kTestBoundMs = 30000;

// Polls until pred holds or the bound passes.
template <class Pred>
bool Eventually(Pred pred, DWORD boundMs = kTestBoundMs)
{
    const ULONGLONG end = GetTickCount64() + boundMs;
    while (!pred()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(10);
    }
    return true;
}

// As Eventually, dispatching this thread's messages (sent ones included)
// while it waits.
template <class Pred>
bool PumpUntil(Pred pred, DWORD boundMs = kTestBoundMs)
{
    const ULONGLONG end = GetTickCount64() + boundMs;
    while (!pred()) {
        if (GetTickCount64() > end)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// True when the calling thread is inside a COM apartment.
inline bool InApartment()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
}

// Answers CoCreateInstance(clsid) in this apartment while it lives, with
// what `create` makes.
class ClassRegistration final : public IClassFactory
{
public:
    using Create = std::function<HRESULT(REFIID, void**)>;

    ClassRegistration(REFCLSID clsid, Create create) : m_create(std::move(create))
    {
        CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~ClassRegistration() { CoRevokeClassObject(m_cookie); }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // Counted, not deleted: the object lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : m_create(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    Create m_create;
    DWORD m_cookie = 0;
    volatile LONG m_refs = 0;
};
