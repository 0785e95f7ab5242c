#pragma once

#include <windows.h>

#include "com/Event.h"
#include "com/ObjectRoot.h"
#include "com/RefCounted.h"

namespace zav {

// What keeps the object a worker runs on alive: the worker holds one such
// reference from before it starts until its body has returned.
inline void AddWorkerLife(CComObjectRoot& owner) { owner.AddLifeRef(); }
inline void ReleaseWorkerLife(CComObjectRoot& owner) { owner.ReleaseLifeRef(); }
inline void AddWorkerLife(CRefCounted& owner) { owner.AddRef(); }
inline void ReleaseWorkerLife(CRefCounted& owner) { owner.Release(); }

enum class Apartment { SingleThreaded, MultiThreaded };

// One worker thread of an object, owned by whoever started it.
//
// The thread keeps the DLL loaded while it runs (see StartPinnedThread),
// enters the apartment asked, runs the body under a quiet catch, then drops
// its life reference while still inside the apartment: a worker that is the
// last owner tears its object down where the object's companions live.
class CWorkerThread
{
public:
    CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Runs Body(&owner) on a new thread. S_OK, or the error with nothing
    // started and no reference kept. A suspended thread runs from Resume.
    template <auto Body, class T>
    HRESULT Start(T& owner, Apartment apartment, bool suspended = false)
    {
        AddWorkerLife(owner);
        const CStart start{[](void* p) { Body(static_cast<T*>(p)); },
                           [](void* p) { ReleaseWorkerLife(*static_cast<T*>(p)); }, &owner, apartment};
        const HRESULT hr = StartThread(start, suspended);
        if (FAILED(hr))
            ReleaseWorkerLife(owner);
        return hr;
    }

    bool Started() const { return static_cast<bool>(m_thread); }
    HANDLE Handle() const { return m_thread.Get(); }
    void Resume() { ::ResumeThread(m_thread.Get()); }
    bool IsCurrent() const { return m_thread && m_id == ::GetCurrentThreadId(); }

    // Waits up to boundMs for the thread to end, then lets go of its handle.
    // False when the thread is late: still running after the bound, or the
    // calling thread itself, which cannot wait for itself and ends once its
    // caller returns. True when no thread was started.
    bool Join(DWORD boundMs);

private:
    struct CStart
    {
        void (*body)(void*);
        void (*releaseLife)(void*);
        void* owner;
        Apartment apartment;
    };

    HRESULT StartThread(const CStart& start, bool suspended);
    static void Run(void* start);

    CHandle m_thread;
    DWORD m_id = 0;
};

} // namespace zav
