#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "tests/win/fakes/FakeLock.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "tests/win/support/TestSupport.h"

// An event sink on the test's stack for the event interface given: records
// each DISPID with the thread it came on. It can fail every call, run a
// test's action inside every event, hold one event until released, or drop
// a reference it was handed (the host's last) inside a given event, timing
// that Release.
class RecordingSink final : public FakeEventSink
{
public:
    explicit RecordingSink(REFIID events);
    ~RecordingSink() override;

    struct Call
    {
        DISPID id;
        DWORD thread;
    };

    std::vector<Call> Calls();
    std::vector<DISPID> Ids();
    // As Ids, leaving out one event (a timer's, say).
    std::vector<DISPID> IdsWithout(DISPID id);
    size_t Count(DISPID id);
    // Until `id` has come `times` times; false after the bound.
    bool WaitFor(DISPID id, size_t times, DWORD boundMs = kTestBoundMs);

    // Set before the sink is advised.
    HRESULT result = S_OK;
    DISPID blockIn = DISPID_UNKNOWN; // this event waits inside until Unblock
    // Runs inside every event after it is recorded, on the firing thread.
    std::function<void(DISPID)> onEvent;

    // False when the bound passed before an event blocked.
    bool WaitEntered(DWORD boundMs = kTestBoundMs);
    void Unblock();

    // Takes over one reference to `owned` and releases it inside the first
    // event `id`.
    void DropInside(DISPID id, IUnknown* owned);
    // False when the bound passed first; then the time the Release took.
    bool WaitDropped(DWORD boundMs);
    ULONGLONG DropMs() const { return m_dropMs; }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    FakeLock m_lock;
    std::vector<Call> m_calls; // m_lock
    const HANDLE m_released;
    const HANDLE m_entered;
    const HANDLE m_dropped;
    std::atomic<DISPID> m_dropOn{DISPID_UNKNOWN};
    std::atomic<IUnknown*> m_owned{nullptr};
    ULONGLONG m_dropMs = 0; // read after m_dropped
};
