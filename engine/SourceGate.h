#pragma once

#include <windows.h>

#include <atomic>

#include "com/ComPtr.h"
#include "com/Lock.h"
#include "com/RefCounted.h"
#include "zavtarvex5.h"

// The media source together with the gate that lets one thread at a time
// call it. Shared by the queue and the reader threads of a queue run: a
// reader stuck in a source call keeps its gate (held) alive after the queue
// has moved on to a fresh gate.
//
// The gate goes to its waiters in the order they came, so that readers
// taking it every few milliseconds cannot starve anyone. A waiter may give
// up its place when a flag of its own is raised (a break, a run's stop):
// the gate is then not its to wait on behind a source that stalls. The flag
// is looked at every poll step, since whoever raises it knows nothing of
// the gate. The holder may take the gate again on its own thread, as a
// source that calls its host back may make it do.
class CSourceGate : public zav::CRefCounted
{
public:
    CSourceGate() = default;

    // Holding the gate is the only way to reach the source.
    class CHold
    {
    public:
        // Waits for the gate, with no bound but *pGiveUp when one is given:
        // once that reads true, the wait ends and Held() says no.
        explicit CHold(CSourceGate& gate, const std::atomic<bool>* pGiveUp = nullptr);
        ~CHold();
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;

        bool Held() const { return m_bHeld; }
        // Only while held.
        ISampleSource* Source() const { return m_gate.m_spSource; }
        // Releases the held source first, then queries the object (null or
        // a refusal leaves the gate without a source).
        void Replace(IUnknown* pSource);

    private:
        CSourceGate& m_gate;
        const bool m_bHeld;
    };

private:
    // One thread waiting for the gate; lives on that thread's stack.
    struct CWaiter
    {
        DWORD dwThread;
        CWaiter* pNext;
    };

    bool Enter(const std::atomic<bool>* pGiveUp);
    void Leave();
    void Unlink(const CWaiter& waiter);

    // Guards the turn below; never held across a call into the source.
    zav::CSrwLock m_lock;
    zav::CConditionVariable m_handedOver;
    DWORD m_dwOwner = 0;         // the holder's thread, 0 when free
    unsigned m_nDepth = 0;       // the holder's entries
    CWaiter* m_pFirst = nullptr; // the waiters, in the order they came
    CWaiter* m_pLast = nullptr;

    zav::CComPtr<ISampleSource> m_spSource; // the holder's
};
