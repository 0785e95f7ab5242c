#pragma once

#include "com/ComPtr.h"
#include "com/Lock.h"
#include "com/RefCounted.h"
#include "zavtarvex5.h"

// The media source together with the lock that serialises every call into
// it. Shared by the queue and the reader threads of a queue run: a reader
// stuck in a source call keeps its gate (and the lock it holds) alive after
// the queue has moved on to a fresh gate.
class CSourceGate : public zav::CRefCounted
{
public:
    CSourceGate() = default;

    // Holding the gate is the only way to reach the source.
    class CHold
    {
    public:
        explicit CHold(CSourceGate& gate) : m_gate(gate), m_lock(gate.m_cs) {}
        ISampleSource* Source() const { return m_gate.m_spSource; }
        // Releases the held source first, then queries the object (null or
        // a refusal leaves the gate without a source).
        void Replace(IUnknown* pSource)
        {
            m_gate.m_spSource.Release();
            if (pSource)
                m_gate.m_spSource.QueryFrom(pSource, IID_ISampleSource);
        }

    private:
        CSourceGate& m_gate;
        zav::CAutoLock m_lock;
    };

private:
    zav::CCriticalSection m_cs;
    zav::CComPtr<ISampleSource> m_spSource; // guarded by m_cs
};
