#include "FakeAudioPlayer.h"

#include "FakeAudioChunk.h"

namespace {

constexpr double kChunkMs = 50.0;

class CsHold
{
public:
    explicit CsHold(CRITICAL_SECTION& cs) : m_cs(cs) { ::EnterCriticalSection(&m_cs); }
    ~CsHold() { ::LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION& m_cs;
};

} // namespace

FakeAudioPlayer* FakeAudioPlayer::Create() { return new FakeAudioPlayer; }

FakeAudioPlayer::FakeAudioPlayer() : FakeUnknown(IID_IQuenda5, nullptr)
{
    ::InitializeCriticalSection(&m_cs);
}

FakeAudioPlayer::~FakeAudioPlayer()
{
    ReleaseHeld();
    ::DeleteCriticalSection(&m_cs);
}

void FakeAudioPlayer::ReleaseHeld()
{
    std::vector<IUnknown*> held;
    {
        CsHold hold(m_cs);
        held.swap(m_held);
    }
    for (IUnknown* p : held)
        p->Release();
}

void FakeAudioPlayer::Consume(double dMs)
{
    CsHold hold(m_cs);
    m_dConsumed += dMs;
}

void FakeAudioPlayer::SetQueuedTime(std::optional<double> dMs)
{
    CsHold hold(m_cs);
    m_dQueuedOverride = dMs;
}

bool FakeAudioPlayer::Playing() const
{
    CsHold hold(m_cs);
    return m_bPlaying;
}

int FakeAudioPlayer::Starts() const
{
    CsHold hold(m_cs);
    return m_nStarts;
}

int FakeAudioPlayer::Stops() const
{
    CsHold hold(m_cs);
    return m_nStops;
}

std::vector<int> FakeAudioPlayer::Added() const
{
    CsHold hold(m_cs);
    return m_added;
}

int FakeAudioPlayer::AddedWhileStopped() const
{
    CsHold hold(m_cs);
    return m_nAddedWhileStopped;
}

int FakeAudioPlayer::HeldChunks() const
{
    CsHold hold(m_cs);
    return static_cast<int>(m_held.size());
}

HRESULT FakeAudioPlayer::SetOptionA(LONG) { return S_OK; }

HRESULT FakeAudioPlayer::SetAudioFormat(IUnknown*) { return S_OK; }

HRESULT FakeAudioPlayer::IsPlaying(VARIANT_BOOL* pPlaying)
{
    CsHold hold(m_cs);
    *pPlaying = m_bPlaying ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT FakeAudioPlayer::Start()
{
    CsHold hold(m_cs);
    m_bPlaying = true;
    ++m_nStarts;
    m_dConsumed = 0.0;
    return S_OK;
}

HRESULT FakeAudioPlayer::Stop()
{
    {
        CsHold hold(m_cs);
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
    pChunk->AddRef();
    CsHold hold(m_cs);
    if (!m_bPlaying)
        ++m_nAddedWhileStopped;
    const FakeAudioChunk* pFake = FakeAudioChunk::From(pChunk);
    m_added.push_back(pFake ? pFake->Index() : -1);
    m_held.push_back(pChunk);
    return S_OK;
}

HRESULT FakeAudioPlayer::SetOptionB(LONG) { return S_OK; }

HRESULT FakeAudioPlayer::GetSubmittedCount(LONGLONG* pCount)
{
    CsHold hold(m_cs);
    *pCount = static_cast<LONGLONG>(m_held.size());
    return S_OK;
}

HRESULT FakeAudioPlayer::GetPosition(double* pMs)
{
    CsHold hold(m_cs);
    *pMs = m_dConsumed;
    return S_OK;
}

HRESULT FakeAudioPlayer::GetQueuedTime(double* pMs)
{
    CsHold hold(m_cs);
    if (m_dQueuedOverride) {
        *pMs = *m_dQueuedOverride;
    } else {
        const double dQueued = static_cast<double>(m_held.size()) * kChunkMs - m_dConsumed;
        *pMs = dQueued > 0.0 ? dQueued : 0.0;
    }
    return S_OK;
}

HRESULT FakeAudioPlayer::GetCompletedCount(LONGLONG* pCount)
{
    CsHold hold(m_cs);
    *pCount = static_cast<LONGLONG>(m_dConsumed / kChunkMs);
    return S_OK;
}

HRESULT FakeAudioPlayer::SetOptionC(LONG) { return S_OK; }
