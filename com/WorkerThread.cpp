/*
 * Starts and joins one worker thread. StartThread hands a heap copy of the start record to the new
 * thread. Run takes ownership of that copy, runs the body inside the asked apartment, and drops
 * the owner's life reference before leaving the apartment.
 */
#include "com/WorkerThread.h"

#include <objbase.h>

#include <new>

#include "com/Boundary.h"
#include "com/PinnedThread.h"

namespace zav {

HRESULT CWorkerThread::StartThread(const CStart& start, bool suspended)
{
    // The copy outlives this call: Run deletes it, or this method does when no thread is made.
    auto* copy = new (std::nothrow) CStart(start);
    if (!copy)
        return E_OUTOFMEMORY;
    const HANDLE thread = StartPinnedThread(&CWorkerThread::Run, copy, suspended);
    if (!thread) {
        const HRESULT hr = HResultFromLastError();
        delete copy;
        return hr;
    }
    m_thread.Reset(thread);
    m_id = ::GetThreadId(thread);
    return S_OK;
}

void CWorkerThread::Run(void* p)
{
    // The record is copied out before the delete, so it stays usable for the whole run.
    const CStart start = *static_cast<CStart*>(p);
    delete static_cast<CStart*>(p);
    const HRESULT hrCom = ::CoInitializeEx(
        nullptr, start.apartment == Apartment::SingleThreaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    CatchQuietly([&] { start.body(start.owner); });
    start.releaseLife(start.owner);
    // Only a successful CoInitializeEx is balanced; the body runs even when it failed.
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
}

bool CWorkerThread::Join(DWORD boundMs)
{
    if (!m_thread)
        return true;
    const bool ended =
        m_id != ::GetCurrentThreadId() && ::WaitForSingleObject(m_thread.Get(), boundMs) == WAIT_OBJECT_0;
    m_thread.Reset();
    m_id = 0;
    return ended;
}

} // namespace zav
