#include "engine/MediaQueue.h"

#include <cmath>
#include <optional>

#include "engine/SourceGate.h"
#include "resources/InterfaceCodes.h"

namespace {

constexpr double kPlayerTopUpMs = 300.0;
constexpr DWORD kWaitPollMs = 20;

bool IsSet(const std::atomic<bool>* pFlag) { return pFlag && pFlag->load(); }

} // namespace

PlayState CMediaQueue::GetState()
{
    zav::CAutoLock lock(m_csState);
    return m_state;
}

void CMediaQueue::SetState(PlayState state)
{
    zav::CAutoLock lock(m_csState);
    m_state = state;
}

// Without the FIFOs' locks: the player's event handler asks for the audio
// count on the player's thread, perhaps under the player's own lock, while
// the queue holds m_csAudio around its calls into the player.
int CMediaQueue::GetAudioCount() { return m_aAudioQueue.Count(); }

int CMediaQueue::GetVideoCount() { return m_aVideoQueue.Count(); }

zav::CComPtr<IVideoSample> CMediaQueue::PeekVideoFrame()
{
    zav::CAutoLock video(m_csVideo);
    zav::CComPtr<IVideoSample> spFrame;
    if (!m_aVideoQueue.Empty())
        spFrame.QueryFrom(m_aVideoQueue.Head(), IID_IVideoSample);
    return spFrame;
}

void CMediaQueue::PopVideoFrame()
{
    zav::CAutoLock video(m_csVideo);
    if (m_aVideoQueue.Empty())
        return;
    m_aVideoQueue.DropHead();
    m_hWakeVideo.Set();
}

zav::CComPtr<IUnknown> CMediaQueue::PopAudioSample(bool bRemove)
{
    zav::CAutoLock audio(m_csAudio);
    zav::CComPtr<IUnknown> spChunk;
    if (m_aAudioQueue.Empty())
        return spChunk;
    spChunk.QueryFrom(m_aAudioQueue.Head(), IID_IUnknown);
    if (bRemove) {
        m_aAudioQueue.DropHead();
        m_hWakeAudio.Set();
    }
    return spChunk;
}

bool CMediaQueue::WaitVideo(int n, const std::atomic<bool>* pAbort)
{
    if (!m_bRunning.load())
        return false;
    const int nHighMark = m_nVideoHighMark.load();
    if (n > nHighMark)
        n = nHighMark;
    return WaitQueued(n, m_hWakeVideo, m_hVideoQueued, m_bVideoMore, &CMediaQueue::GetVideoCount,
                      pAbort);
}

bool CMediaQueue::WaitAudio(int n, const std::atomic<bool>* pAbort)
{
    if (!m_bRunning.load())
        return false;
    return WaitQueued(n, m_hWakeAudio, m_hAudioQueued, m_bAudioMore, &CMediaQueue::GetAudioCount,
                      pAbort);
}

bool CMediaQueue::WaitQueued(int n, zav::CEvent& wake, zav::CEvent& queued,
                             const std::atomic<bool>& bMore, int (CMediaQueue::*count)(),
                             const std::atomic<bool>* pAbort)
{
    if ((this->*count)() >= n)
        return true;
    wake.Set();
    while (bMore.load()) {
        if ((this->*count)() >= n)
            return true;
        // A stop request or the caller's abort ends the wait as the end of
        // the run would: a reader stuck in the source cannot hold it.
        if (!m_bRunning.load() || m_bStopRequested.load() || IsSet(pAbort))
            return false;
        ::WaitForSingleObject(queued.Get(), kWaitPollMs);
    }
    return (this->*count)() >= n;
}

bool CMediaQueue::SkipVideo(double dMs, const std::atomic<bool>* pGiveUp)
{
    if (std::isnan(dMs))
        return true;
    const zav::CRefPtr<CSourceGate> gate = AcquireGate();
    std::optional<CSourceGate::CHold> source;
    if (gate && !source.emplace(*gate, pGiveUp).Held())
        return false;
    // The gate keeps the readers out: nothing is pushed behind the drops.
    {
        zav::CAutoLock video(m_csVideo);
        while (!m_aVideoQueue.Empty()) {
            zav::CComPtr<IVideoSample> spHead;
            spHead.QueryFrom(m_aVideoQueue.Head(), IID_IVideoSample);
            if (!spHead)
                break;
            double dStart = 0.0;
            double dDuration = 0.0;
            spHead->GetStartTime(&dStart);
            spHead->GetDuration(&dDuration);
            if (!(dMs > dDuration)) {
                // The first frame that covers the rest is cut at its start.
                spHead->SetStartTime(dStart + dMs);
                spHead->SetDuration(dDuration - dMs);
                return true;
            }
            dMs -= dDuration;
            m_aVideoQueue.DropHead();
            m_hWakeVideo.Set();
        }
    }
    // What the queued frames do not cover is skipped in the source.
    if (source && source->Source())
        source->Source()->SkipVideoStream(kSrcStreamDefault, 0, dMs);
    return true;
}

void CMediaQueue::Seek(double dMs) { Reposition(dMs, false, true); }

void CMediaQueue::SeekVideo(double dMs) { Reposition(dMs, true, false); }

void CMediaQueue::Reposition(double dMs, bool bVideoAlways, bool bAudio)
{
    unsigned nSerial;
    {
        zav::CAutoLock flags(m_csFlags);
        if (!m_bRunning.load() || m_bStopRequested.load())
            return;
        nSerial = m_nRunSerial;
    }
    const zav::CRefPtr<CSourceGate> gate = AcquireGate();
    std::optional<CSourceGate::CHold> source;
    if (gate)
        source.emplace(*gate);
    {
        // The gate may have come from a reader that a Stop is joining, or
        // one stuck in the source until a Stop gave up on it: that run is
        // ending or gone, and perhaps its source with it. Start clears the
        // stop request as it moves the serial on, both under m_csFlags.
        zav::CAutoLock flags(m_csFlags);
        if (nSerial != m_nRunSerial || m_bStopRequested.load())
            return;
    }
    // Under the gate no reader cycle is in progress, so nothing read before
    // the clear is queued after it.
    ClearVideoQueue();
    ClearAudioQueue();
    if (ISampleSource* pSource = source ? source->Source() : nullptr) {
        if (bVideoAlways || m_bVideoEnabled.load())
            pSource->SeekVideoStream(kSrcStreamDefault, 0, dMs);
        if (bAudio && m_bAudioEnabled.load())
            pSource->SeekAudioStream(kSrcStreamDefault, 0, dMs);
    }
    // A Stop or Start in the meantime has set the flags its own way.
    zav::CAutoLock flags(m_csFlags);
    if (nSerial == m_nRunSerial) {
        m_bVideoMore.store(m_bVideoEnabled.load());
        m_bAudioMore.store(m_bAudioEnabled.load());
    }
}

void CMediaQueue::ClearAudioQueue()
{
    zav::CAutoLock audio(m_csAudio);
    m_aAudioQueue.Clear();
}

void CMediaQueue::ClearVideoQueue()
{
    zav::CAutoLock video(m_csVideo);
    m_aVideoQueue.Clear();
}

namespace {

bool IsPlaying(IQuenda5* pPlayer)
{
    VARIANT_BOOL bPlaying = VARIANT_FALSE;
    pPlayer->IsPlaying(&bPlaying);
    return bPlaying != VARIANT_FALSE;
}

} // namespace

IQuenda5* CMediaQueue::PlayingPlayer(const CAudioHold&)
{
    IQuenda5* pPlayer = m_spAudioPlayer;
    return pPlayer && IsPlaying(pPlayer) ? pPlayer : nullptr;
}

void CMediaQueue::FeedAudio(bool bDrain)
{
    const CAudioHold hold(*this);
    IQuenda5* pPlayer = PlayingPlayer(hold);
    if (!pPlayer)
        return;
    double dQueued = 0.0;
    pPlayer->GetQueuedTime(&dQueued);
    for (;;) {
        // Not a number counts as full.
        if (!bDrain && !(dQueued < kPlayerTopUpMs))
            return;
        zav::CComPtr<IUnknown> spChunk = PopAudioSample(true);
        if (!spChunk)
            return;
        pPlayer->AddSample(spChunk);
        pPlayer->GetQueuedTime(&dQueued);
        const bool bPlaying = IsPlaying(pPlayer);
        spChunk.Release();
        if (m_bStopRequested.load() || !bPlaying)
            return;
    }
}

void CMediaQueue::FeedAudioOnce(const CAudioHold& hold)
{
    IQuenda5* pPlayer = PlayingPlayer(hold);
    if (!pPlayer)
        return;
    const zav::CComPtr<IUnknown> spChunk = PopAudioSample(true);
    if (spChunk)
        pPlayer->AddSample(spChunk);
}
