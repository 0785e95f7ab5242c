#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <process.h>
#include <string>
#include <utility>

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

// Turns a hang into a failure: when what it watches has not returned within
// the bound (the watchdog still alive), it prints what hung and either runs
// the release given (which must free the hang: a blocking fake let go), so
// that the test goes on and fails on Fired(), or, with none, ends the test
// program with a failure code, since a thread stuck in a wait cannot be
// freed from outside. Under Wine each test case is a process of its own, so
// only that case fails.
class Watchdog
{
public:
    explicit Watchdog(std::string what, DWORD boundMs = kTestBoundMs, std::function<void()> release = nullptr)
        : m_what(std::move(what)), m_boundMs(boundMs), m_release(std::move(release)),
          m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Watch, this, 0, nullptr));
    }
    ~Watchdog()
    {
        SetEvent(m_hDone);
        if (m_hThread) {
            WaitForSingleObject(m_hThread, INFINITE);
            CloseHandle(m_hThread);
        }
        CloseHandle(m_hDone);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool Fired() const { return m_fired; }

private:
    static unsigned __stdcall Watch(void* p)
    {
        auto* self = static_cast<Watchdog*>(p);
        if (WaitForSingleObject(self->m_hDone, self->m_boundMs) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "FAILED: %s did not return within %lu ms\n", self->m_what.c_str(),
                         static_cast<unsigned long>(self->m_boundMs));
            std::fflush(stdout);
            std::fflush(stderr);
            self->m_fired = true;
            if (self->m_release)
                self->m_release();
            else
                TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }

    const std::string m_what;
    const DWORD m_boundMs;
    const std::function<void()> m_release;
    const HANDLE m_hDone;
    HANDLE m_hThread = nullptr;
    std::atomic<bool> m_fired{false};
};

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
