/*
 * Stands in for the control's audio player and, through PlayerRegistration, for the COM class that
 * creates it, so a test can see what the control asks of the player and drive its events. Most
 * IQuenda5 calls append a name to calls in order; Stop only bumps stopCalls, and the query methods
 * answer fixed zero or false values. With events, the control finds the connection point through
 * IConnectionPointContainer and advises a sink, which Fire then invokes, until Unadvise drops it.
 * Reference counts only count and never free, since the test owns both objects.
 */
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "zavtarvex5.h"

// An audio player that records what the control does with it. With events,
// it also has a connection point for the player's event interface.
class FakePlayer final : public IQuenda5, public IConnectionPointContainer, public IConnectionPoint
{
public:
    // withEvents decides whether QueryInterface offers IConnectionPointContainer; without it the
    // control has no way to advise a sink.
    explicit FakePlayer(bool withEvents) : m_withEvents(withEvents) {}

    LONG refs() const { return m_refs; }
    std::vector<std::string> calls;  // in order
    IDispatch* sink = nullptr;       // the advised sink, one reference
    int stopCalls = 0;

    // Fires an event the way a player does: Invoke with a DISPID only.
    HRESULT Fire(DISPID id)
    {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        // A null sink, before Advise or after Unadvise, gives E_FAIL without calling anything.
        return sink ? sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) : E_FAIL;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // IConnectionPoint is never answered here; it is reached only through FindConnectionPoint.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IQuenda5))
            *ppv = static_cast<IQuenda5*>(this);
        else if (m_withEvents && IsEqualIID(riid, IID_IConnectionPointContainer))
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    // Counting only: the object is never deleted here, so refs() lets a test check that every
    // reference the control took came back.
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }

    // IQuenda5
    STDMETHODIMP SetOptionA(LONG v) override { return Record("A" + std::to_string(v)); }
    STDMETHODIMP SetAudioFormat(IUnknown*) override { return Record("SetAudioFormat"); }
    STDMETHODIMP IsPlaying(VARIANT_BOOL* p) override
    {
        *p = VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP Start() override { return Record("Start"); }
    STDMETHODIMP Stop() override
    {
        // Stop is counted, not recorded in calls, so calls holds only the other calls.
        ++stopCalls;
        return S_OK;
    }
    STDMETHODIMP AddSample(IUnknown*) override { return Record("AddSample"); }
    STDMETHODIMP SetOptionB(LONG v) override { return Record("B" + std::to_string(v)); }
    STDMETHODIMP GetSubmittedCount(LONGLONG* p) override { return *p = 0, S_OK; }
    STDMETHODIMP GetPosition(double* p) override { return *p = 0.0, S_OK; }
    STDMETHODIMP GetQueuedTime(double* p) override { return *p = 0.0, S_OK; }
    STDMETHODIMP GetCompletedCount(LONGLONG* p) override { return *p = 0, S_OK; }
    STDMETHODIMP SetOptionC(LONG v) override { return Record("C" + std::to_string(v)); }

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override
    {
        *pp = nullptr;
        // Only the player's event interface has a connection point; any other IID gets
        // CONNECT_E_NOCONNECTION with a null out-pointer.
        if (!IsEqualIID(riid, DIID__IQuenda5Events))
            return CONNECT_E_NOCONNECTION;
        *pp = this;
        AddRef();
        return S_OK;
    }

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IUnknown* unk, DWORD* cookie) override
    {
        Record("Advise");
        // The reference kept in sink is the one this QueryInterface adds; the fixed cookie 7 lets
        // a test expect "Unadvise7" in calls.
        unk->QueryInterface(DIID__IQuenda5Events, reinterpret_cast<void**>(&sink));
        *cookie = 7;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        Record("Unadvise" + std::to_string(cookie));
        // The reference Advise took is released whatever cookie comes in, and sink is cleared so a
        // later Fire fails.
        if (sink)
            sink->Release();
        sink = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    HRESULT Record(std::string call)
    {
        calls.push_back(std::move(call));
        return S_OK;
    }

    bool m_withEvents;
    volatile LONG m_refs = 0;
};

// Answers CoCreateInstance(CLSID_Quenda5) in this apartment while it lives:
// with the given player, or with a failure when there is none.
class PlayerRegistration final : public IClassFactory
{
public:
    explicit PlayerRegistration(IQuenda5* player) : m_player(player)
    {
        // Registering in the constructor means CoCreateInstance in this apartment reaches
        // CreateInstance only while this object lives; the destructor revokes it with the cookie
        // kept here.
        CoRegisterClassObject(CLSID_Quenda5, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~PlayerRegistration() { CoRevokeClassObject(m_cookie); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // Without a player, creation fails as if the class were not registered; with one, the
        // asked interface comes from the player's QueryInterface.
        return m_player ? m_player->QueryInterface(riid, ppv) : REGDB_E_CLASSNOTREG;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    IQuenda5* m_player;
    DWORD m_cookie = 0;
    volatile LONG m_refs = 0; // the object lives on the test's stack
};
