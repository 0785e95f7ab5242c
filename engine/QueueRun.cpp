/*
 * Builds a queue run with its own copies of the queue's wake events, and detaches it by clearing
 * the queue pointer under the attach lock, so later WithQueue calls fail.
 */
#include "engine/QueueRun.h"

namespace {

HANDLE DuplicateEvent(HANDLE h)
{
    HANDLE hCopy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &hCopy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        zav::ThrowLastError();
    return hCopy;
}

} // namespace

CQueueRun::CQueueRun(CMediaQueue& queue, zav::CRefPtr<CSourceGate> gate, HANDLE hWakeVideo, HANDLE hWakeAudio,
                     int nHighMark, int nLowMark)
    : m_pQueue(&queue), m_pGate(std::move(gate)), m_nHighMark(nHighMark), m_nLowMark(nLowMark)
{
    // Duplicates keep the events open for readers that outlive the queue; a failed duplication
    // throws from the constructor.
    m_hWakeVideo.Reset(DuplicateEvent(hWakeVideo));
    m_hWakeAudio.Reset(DuplicateEvent(hWakeAudio));
}

void CQueueRun::Detach()
{
    zav::CAutoLock lock(m_csAttach);
    m_pQueue = nullptr;
    m_bDetached.store(true);
}
