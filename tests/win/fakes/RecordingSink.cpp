/*
 * Records each Invoke under the lock, then, outside it, runs onEvent, holds a blockIn event until
 * Unblock, and on the first m_dropOn event releases the handed reference and times the Release.
 * All three events are manual-reset and never reset, so after Unblock every later blockIn event
 * passes straight through, and WaitEntered and WaitDropped stay true once signalled.
 */
#include "tests/win/fakes/RecordingSink.h"

RecordingSink::RecordingSink(REFIID events)
    : FakeEventSink(events), m_released(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_dropped(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

RecordingSink::~RecordingSink()
{
    CloseHandle(m_released);
    CloseHandle(m_entered);
    CloseHandle(m_dropped);
}

std::vector<RecordingSink::Call> RecordingSink::Calls()
{
    // Returns a copy, so Ids and Count walk a snapshot while events keep arriving.
    FakeLock::Hold hold(m_lock);
    return m_calls;
}

// Leaving out DISPID_UNKNOWN also leaves out any call that came with that id.
std::vector<DISPID> RecordingSink::Ids() { return IdsWithout(DISPID_UNKNOWN); }

std::vector<DISPID> RecordingSink::IdsWithout(DISPID id)
{
    std::vector<DISPID> ids;
    for (const Call& c : Calls())
        if (c.id != id)
            ids.push_back(c.id);
    return ids;
}

size_t RecordingSink::Count(DISPID id)
{
    size_t n = 0;
    for (const Call& c : Calls())
        n += c.id == id;
    return n;
}

bool RecordingSink::WaitFor(DISPID id, size_t times, DWORD boundMs)
{
    return Eventually([&] { return Count(id) >= times; }, boundMs);
}

bool RecordingSink::WaitEntered(DWORD boundMs) { return WaitForSingleObject(m_entered, boundMs) == WAIT_OBJECT_0; }

void RecordingSink::Unblock() { SetEvent(m_released); }

void RecordingSink::DropInside(DISPID id, IUnknown* owned)
{
    m_dropOn = id;
    m_owned = owned;
}

bool RecordingSink::WaitDropped(DWORD boundMs) { return WaitForSingleObject(m_dropped, boundMs) == WAIT_OBJECT_0; }

STDMETHODIMP RecordingSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    {
        FakeLock::Hold hold(m_lock);
        m_calls.push_back({id, GetCurrentThreadId()});
    }
    // The lock is already released here, so onEvent and a held event do not stop other threads
    // from recording or reading calls.
    if (onEvent)
        onEvent(id);
    if (id == blockIn) {
        SetEvent(m_entered);
        WaitForSingleObject(m_released, INFINITE);
    }
    if (id == m_dropOn.load()) {
        // The exchange lets only the first matching event take the reference; later ones find
        // null.
        if (IUnknown* owned = m_owned.exchange(nullptr)) {
            const ULONGLONG start = GetTickCount64();
            owned->Release();
            // Stored before m_dropped is set, so DropMs read after WaitDropped sees it.
            m_dropMs = GetTickCount64() - start;
            SetEvent(m_dropped);
        }
    }
    return result;
}
