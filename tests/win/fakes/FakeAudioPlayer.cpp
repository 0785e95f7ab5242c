/*
 * Implements a silent audio player. Its interface methods log calls and update counters and the
 * held-chunk list under one lock. Position, queued time and completed count are worked out from
 * the number of held chunks, at 50 ms each, and the time the test says was consumed. A nested
 * connection point keeps at most one event sink, swapped under the same lock. Fire invokes that
 * sink on the caller's thread, while FirePlayedOutUnderLock starts a thread that invokes it with
 * the lock held. The destructor joins that thread before it releases the held chunks and the sink.
 */
#include "tests/win/fakes/FakeAudioPlayer.h"

#include <olectl.h>
#include <process.h>

#include "resources/InterfaceCodes.h"
#include "tests/win/fakes/FakeAudioChunk.h"
#include "tests/win/fakes/FakeFormats.h"

namespace {

// Each chunk handed over counts as 50 ms: with 3 held chunks and 60 ms consumed, queued time is
// 150 - 60 = 90 ms and the completed count is 60 / 50 = 1.
constexpr double kChunkMs = 50.0;
// What a player's Advise hands out; the control passes it back to Unadvise.
constexpr DWORD kCookie = 7;

} // namespace

// The player's connection point container and its one point, counted on
// the player.
class FakeAudioPlayer::EventPoint final : public IConnectionPointContainer, public IConnectionPoint
{
public:
    // Keeps only a reference to the player and no count of its own. The point is owned by the
    // player's m_events, and its AddRef and Release go to the player, so a point handed out keeps
    // the player alive.
    explicit EventPoint(FakeAudioPlayer& player) : m_player(player) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Any other IID goes to the player, so a caller holding the point can reach IQuenda5
        // through it.
        if (IsEqualIID(riid, IID_IConnectionPointContainer))
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else if (IsEqualIID(riid, IID_IConnectionPoint))
            *ppv = static_cast<IConnectionPoint*>(this);
        else
            return m_player.QueryInterface(riid, ppv);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_player.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_player.Release(); }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override
    {
        *pp = nullptr;
        // Only the player's event dispinterface has a point; any other IID gets
        // CONNECT_E_NOCONNECTION with *pp left null.
        if (!IsEqualIID(riid, DIID__IQuenda5Events))
            return CONNECT_E_NOCONNECTION;
        *pp = this;
        AddRef();
        return S_OK;
    }

    STDMETHODIMP GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IUnknown* unk, DWORD* cookie) override
    {
        m_player.Record("Advise");
        IDispatch* sink = nullptr;
        // If the object does not offer the event interface, sink stays null and the swap below
        // still drops any earlier sink, leaving none advised.
        unk->QueryInterface(DIID__IQuenda5Events, reinterpret_cast<void**>(&sink));
        {
            FakeLock::Hold hold(m_player.m_lock);
            std::swap(sink, m_player.m_pSink);
        }
        // The old sink is released after the lock is let go, so its last release never runs with
        // the player's lock held.
        if (sink)
            sink->Release();
        *cookie = kCookie;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        // The cookie only goes into the log: whatever sink is held is dropped, whatever cookie is
        // passed.
        m_player.Record("Unadvise" + std::to_string(cookie));
        IDispatch* sink = nullptr;
        {
            FakeLock::Hold hold(m_player.m_lock);
            std::swap(sink, m_player.m_pSink);
        }
        if (sink)
            sink->Release();
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    FakeAudioPlayer& m_player;
};

FakeAudioPlayer* FakeAudioPlayer::Create(bool withEvents) { return new FakeAudioPlayer(withEvents); }

// Without events m_events is null, and QueryInterface then does not offer
// IConnectionPointContainer.
FakeAudioPlayer::FakeAudioPlayer(bool withEvents)
    : FakeUnknown(IID_IQuenda5, nullptr), m_events(withEvents ? std::make_unique<EventPoint>(*this) : nullptr)
{
}

FakeAudioPlayer::~FakeAudioPlayer()
{
    // The firing thread is joined first because it uses m_lock and m_pFiringSink, which the steps
    // after it and the member destructors tear down.
    StopFiring();
    ReleaseHeld();
    if (m_pSink)
        m_pSink->Release();
}

HRESULT FakeAudioPlayer::QueryInterface(REFIID riid, void** ppv)
{
    // A null ppv is left to the base class to answer.
    if (m_events && ppv && IsEqualIID(riid, IID_IConnectionPointContainer)) {
        *ppv = static_cast<IConnectionPointContainer*>(m_events.get());
        AddRef();
        return S_OK;
    }
    return FakeUnknown::QueryInterface(riid, ppv);
}

void FakeAudioPlayer::Record(std::string call)
{
    FakeLock::Hold hold(m_lock);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> FakeAudioPlayer::Calls() const
{
    FakeLock::Hold hold(m_lock);
    return m_calls;
}

IDispatch* FakeAudioPlayer::Sink() const
{
    FakeLock::Hold hold(m_lock);
    return m_pSink;
}

HRESULT FakeAudioPlayer::Fire(DISPID id)
{
    IDispatch* sink = nullptr;
    {
        // A reference is taken under the lock so that a concurrent Unadvise cannot free the sink
        // during Invoke, which runs without the lock.
        FakeLock::Hold hold(m_lock);
        sink = m_pSink;
        if (sink)
            sink->AddRef();
    }
    if (!sink)
        return E_FAIL;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    const HRESULT hr = sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    sink->Release();
    return hr;
}

void FakeAudioPlayer::FirePlayedOutUnderLock(IDispatch* sink)
{
    // A second call first ends the earlier thread and releases its sink, so only one firing thread
    // and one firing reference exist at a time.
    StopFiring();
    sink->AddRef();
    m_pFiringSink = sink;
    // Set before the thread starts; otherwise its first check could read false and it would exit
    // at once.
    m_bFiring.store(true);
    m_hFiring = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FakeAudioPlayer::FiringProc, this, 0, nullptr));
}

// The caller must not hold m_lock: the thread takes it on each pass, so the wait below would never
// end.
void FakeAudioPlayer::StopFiring()
{
    if (!m_hFiring)
        return;
    m_bFiring.store(false);
    WaitForSingleObject(m_hFiring, INFINITE);
    CloseHandle(m_hFiring);
    m_hFiring = nullptr;
    m_pFiringSink->Release();
    m_pFiringSink = nullptr;
}

unsigned __stdcall FakeAudioPlayer::FiringProc(void* p)
{
    auto* self = static_cast<FakeAudioPlayer*>(p);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    while (self->m_bFiring.load()) {
        bool fired = false;
        {
            FakeLock::Hold hold(self->m_lock);
            // Fires only while started. Invoke runs with m_lock held, so AddSample, Start and the
            // getters called from other threads wait until the sink returns.
            if (self->m_bPlaying) {
                self->m_pFiringSink->Invoke(kDispOnPlayedOut, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                                            nullptr);
                fired = true;
            }
        }
        // While started, as often as the lock can be had: between the
        // queue's calls into the player.
        if (fired)
            SwitchToThread();
        else
            Sleep(1);
    }
    return 0;
}

void FakeAudioPlayer::ReleaseHeld()
{
    // The chunks are swapped out under the lock and released outside it, so a chunk's last release
    // never runs under the player's lock.
    std::vector<IUnknown*> held;
    {
        FakeLock::Hold hold(m_lock);
        held.swap(m_held);
    }
    for (IUnknown* p : held)
        p->Release();
}

void FakeAudioPlayer::Consume(double dMs)
{
    FakeLock::Hold hold(m_lock);
    // Adds up between starts because Start resets it: after Start, Consume(30) twice gives
    // position 60.
    m_dConsumed += dMs;
}

void FakeAudioPlayer::PlayOut()
{
    FakeLock::Hold hold(m_lock);
    // With 4 held chunks this sets 200 ms, so queued time becomes 0 and the completed count
    // becomes 4. After a Stop, nothing is held and the result is 0.
    m_dConsumed = static_cast<double>(m_held.size()) * kChunkMs;
}

void FakeAudioPlayer::SetQueuedTime(std::optional<double> dMs)
{
    FakeLock::Hold hold(m_lock);
    // nullopt goes back to the derived queued time.
    m_dQueuedOverride = dMs;
}

bool FakeAudioPlayer::Playing() const
{
    FakeLock::Hold hold(m_lock);
    return m_bPlaying;
}

int FakeAudioPlayer::Starts() const
{
    FakeLock::Hold hold(m_lock);
    return m_nStarts;
}

int FakeAudioPlayer::Stops() const
{
    FakeLock::Hold hold(m_lock);
    return m_nStops;
}

std::vector<int> FakeAudioPlayer::Added() const
{
    FakeLock::Hold hold(m_lock);
    return m_added;
}

int FakeAudioPlayer::AddedWhileStopped() const
{
    FakeLock::Hold hold(m_lock);
    return m_nAddedWhileStopped;
}

int FakeAudioPlayer::HeldChunks() const
{
    FakeLock::Hold hold(m_lock);
    return static_cast<int>(m_held.size());
}

HRESULT FakeAudioPlayer::SetOptionA(LONG value)
{
    Record("A" + std::to_string(value));
    return S_OK;
}

std::vector<int> FakeAudioPlayer::FormatBits() const
{
    FakeLock::Hold hold(m_lock);
    return m_formatBits;
}

HRESULT FakeAudioPlayer::SetAudioFormat(IUnknown* pFormat)
{
    // The format is read before the lock is taken, so no call into it runs under the player's
    // lock.
    const int nBits = BitsOf(pFormat);
    FakeLock::Hold hold(m_lock);
    m_calls.push_back("SetAudioFormat");
    m_formatBits.push_back(nBits);
    return S_OK;
}

HRESULT FakeAudioPlayer::IsPlaying(VARIANT_BOOL* pPlaying)
{
    FakeLock::Hold hold(m_lock);
    *pPlaying = m_bPlaying ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT FakeAudioPlayer::Start()
{
    FakeLock::Hold hold(m_lock);
    m_bPlaying = true;
    ++m_nStarts;
    // Held chunks are kept: chunks added while stopped are counted as queued after this Start.
    m_dConsumed = 0.0;
    return S_OK;
}

HRESULT FakeAudioPlayer::Stop()
{
    {
        FakeLock::Hold hold(m_lock);
        m_bPlaying = false;
        ++m_nStops;
    }
    // Nothing handed over before a stop is played later.
    ReleaseHeld();
    return S_OK;
}

HRESULT FakeAudioPlayer::AddSample(IUnknown* pChunk)
{
    if (!pChunk)
        return E_POINTER;
    // The reference is taken before the lock. A chunk added while stopped is counted, but it is
    // still held until the next Stop.
    pChunk->AddRef();
    FakeLock::Hold hold(m_lock);
    if (!m_bPlaying)
        ++m_nAddedWhileStopped;
    const FakeAudioChunk* pFake = FakeAudioChunk::From(pChunk);
    // From uses dynamic_cast, so objects from outside the fake family are logged as -1.
    m_added.push_back(pFake ? pFake->Index() : -1);
    m_held.push_back(pChunk);
    return S_OK;
}

HRESULT FakeAudioPlayer::SetOptionB(LONG value)
{
    Record("B" + std::to_string(value));
    return S_OK;
}

HRESULT FakeAudioPlayer::GetSubmittedCount(LONGLONG* pCount)
{
    FakeLock::Hold hold(m_lock);
    *pCount = static_cast<LONGLONG>(m_held.size());
    return S_OK;
}

HRESULT FakeAudioPlayer::GetPosition(double* pMs)
{
    FakeLock::Hold hold(m_lock);
    *pMs = m_dConsumed;
    return S_OK;
}

HRESULT FakeAudioPlayer::GetQueuedTime(double* pMs)
{
    FakeLock::Hold hold(m_lock);
    if (m_dQueuedOverride) {
        *pMs = *m_dQueuedOverride;
    } else {
        // Clamped at zero: with 2 chunks (100 ms) and 130 ms consumed, the result is 0 and not
        // -30.
        const double dQueued = static_cast<double>(m_held.size()) * kChunkMs - m_dConsumed;
        *pMs = dQueued > 0.0 ? dQueued : 0.0;
    }
    return S_OK;
}

HRESULT FakeAudioPlayer::GetCompletedCount(LONGLONG* pCount)
{
    FakeLock::Hold hold(m_lock);
    *pCount = static_cast<LONGLONG>(m_dConsumed / kChunkMs);
    return S_OK;
}

HRESULT FakeAudioPlayer::SetOptionC(LONG value)
{
    Record("C" + std::to_string(value));
    return S_OK;
}
