#pragma once

#include <windows.h>

#include <atomic>

#include "com/Event.h"
#include "com/Lock.h"
#include "com/RefCounted.h"
#include "engine/SourceGate.h"

class CMediaQueue;

// What the reader threads of one queue run share with the queue. The queue
// holds one reference for the run, each reader thread one of its own, so a
// reader that outlives its run (stuck in a source call past the stop bound)
// still finds everything it uses here. It reaches the queue only through
// WithQueue, which fails once the queue has detached the run.
class CQueueRun : public zav::CRefCounted
{
public:
    // Throws CHResultError when a lock or a handle cannot be made.
    CQueueRun(CMediaQueue& queue, zav::CRefPtr<CSourceGate> gate, HANDLE hWakeVideo, HANDLE hWakeAudio, int nHighMark,
              int nLowMark);

    // Runs f(queue) while the run is still attached; false once detached.
    // The queue cannot finish a Stop while f runs.
    template <class F>
    bool WithQueue(F&& f)
    {
        zav::CAutoLock lock(m_csAttach);
        if (!m_pQueue)
            return false;
        f(*m_pQueue);
        return true;
    }

    // From here on WithQueue fails; waits for a WithQueue in progress.
    void Detach();
    bool Detached() const { return m_bDetached.load(); }

    void RequestStop() { m_bStopRequested.store(true); }
    bool StopRequested() const { return m_bStopRequested.load(); }
    // For a wait that a stop request is to end.
    const std::atomic<bool>& StopRequest() const { return m_bStopRequested; }

    CSourceGate& Gate() const { return *m_pGate; }
    HANDLE WakeVideo() const { return m_hWakeVideo.Get(); }
    HANDLE WakeAudio() const { return m_hWakeAudio.Get(); }
    int HighMark() const { return m_nHighMark; }
    int LowMark() const { return m_nLowMark; }

private:
    ~CQueueRun() override = default;

    zav::CCriticalSection m_csAttach;
    CMediaQueue* m_pQueue;              // guarded by m_csAttach; null once detached
    std::atomic<bool> m_bDetached{false};
    std::atomic<bool> m_bStopRequested{false};
    const zav::CRefPtr<CSourceGate> m_pGate;
    zav::CHandle m_hWakeVideo;          // duplicates of the queue's wake events,
    zav::CHandle m_hWakeAudio;          // valid even after the queue is gone
    const int m_nHighMark;
    const int m_nLowMark;
};
