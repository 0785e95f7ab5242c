#include "FakeAudioPlayer.h"

#include "FakeAudioChunk.h"
#include "FakeFormats.h"

namespace {

constexpr double kChunkMs = 50.0;

} // namespace

FakeAudioPlayer* FakeAudioPlayer::Create() { return new FakeAudioPlayer; }

FakeAudioPlayer::FakeAudioPlayer() : FakeUnknown(IID_IQuenda5, nullptr)
{
}

FakeAudioPlayer::~FakeAudioPlayer()
{
    StopFiring();
    ReleaseHeld();
}

void FakeAudioPlayer::FirePlayedOutUnderLock(IDispatch* sink)
{
    StopFiring();
    sink->AddRef();
    m_pFiringSink = sink;
    m_bFiring.store(true);
    m_hFiring = CreateThread(nullptr, 0, &FakeAudioPlayer::FiringProc, this, 0, nullptr);
}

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

DWORD WINAPI FakeAudioPlayer::FiringProc(void* p)
{
    auto* self = static_cast<FakeAudioPlayer*>(p);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    while (self->m_bFiring.load()) {
        bool fired = false;
        {
            FakeLock::Hold hold(self->m_lock);
            if (self->m_bPlaying) {
                self->m_pFiringSink->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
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
    m_dConsumed += dMs;
}

void FakeAudioPlayer::PlayOut()
{
    FakeLock::Hold hold(m_lock);
    m_dConsumed = static_cast<double>(m_held.size()) * kChunkMs;
}

void FakeAudioPlayer::SetQueuedTime(std::optional<double> dMs)
{
    FakeLock::Hold hold(m_lock);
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

HRESULT FakeAudioPlayer::SetOptionA(LONG) { return S_OK; }

std::vector<int> FakeAudioPlayer::FormatBits() const
{
    FakeLock::Hold hold(m_lock);
    return m_formatBits;
}

HRESULT FakeAudioPlayer::SetAudioFormat(IUnknown* pFormat)
{
    const int nBits = BitsOf(pFormat);
    FakeLock::Hold hold(m_lock);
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
    pChunk->AddRef();
    FakeLock::Hold hold(m_lock);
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

HRESULT FakeAudioPlayer::SetOptionC(LONG) { return S_OK; }
