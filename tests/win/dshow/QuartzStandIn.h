#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <vector>

#include "tests/win/dshow/CountingWindowless.h"

// A stand-in for one of quartz's classes, registered in the test process
// with CoRegisterClassObject: each object it makes aggregates Wine's real
// object (made by quartz's own class factory), counts its references and
// can answer IVideoFrameStep itself, since Wine's graph only stubs it.
// Where the real object has a windowless control (the VMR-7 in windowless
// mode), the stand-in hands out one that forwards to it and records each
// call, since Wine's renderer shows the effect of few of them.
//
// Its own Step is stop, pause and a bounded wait for the paused state: the
// source filter pushes its picture as it pauses and the renderer draws it.
class CQuartzStandIn : public IClassFactory
{
public:
    enum class Stepping
    {
        Quartz,     // IVideoFrameStep answered by Wine's object
        Steps,      // CanStep S_OK, Step as above
        CannotStep, // CanStep S_FALSE
        StepFails,  // CanStep E_FAIL
    };

    CQuartzStandIn(REFCLSID clsid, Stepping stepping);
    ~CQuartzStandIn();
    CQuartzStandIn(const CQuartzStandIn&) = delete;
    CQuartzStandIn& operator=(const CQuartzStandIn&) = delete;

    // False when quartz has no factory for the class or registering failed.
    bool Registered() const { return m_cookie != 0; }
    void SetStepping(Stepping stepping) { m_stepping.store(stepping); }

    long Alive() const { return m_alive.load(); }
    long Created() const { return m_created.load(); }
    long Steps() const { return m_steps.load(); }
    // The newest object still alive, as IUnknown with a new reference, or null.
    IUnknown* Newest();
    // The windowless control calls of every object made, since the last take.
    std::vector<WindowlessCall> TakeWindowlessCalls() { return m_windowlessLog.Take(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    class COuter;
    friend class COuter;

    IClassFactory* m_pQuartz = nullptr;
    DWORD m_cookie = 0;
    std::atomic<Stepping> m_stepping;
    std::atomic<long> m_alive{0};
    std::atomic<long> m_created{0};
    std::atomic<long> m_steps{0};
    CRITICAL_SECTION m_cs;        // guards m_pNewest
    COuter* m_pNewest = nullptr;  // not owned
    CWindowlessLog m_windowlessLog;
};
