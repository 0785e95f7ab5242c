#include "engine/MediaQueue.h"

#include "engine/QueueRun.h"
#include "engine/SourceGate.h"
#include "resources/InterfaceCodes.h"

// The two reader threads of a queue run. They reach the queue only through
// CQueueRun::WithQueue, so once Stop has detached the run (a reader stuck in
// the source past the stop bound) they touch nothing of it: they release
// what they read and end. A reader waiting for the source behind the other
// one gives up its place at the run's stop request, so that the stop's
// bound goes to a reader stuck in the source alone.

namespace {

constexpr double kChunkMs = 50.0;
constexpr int kAudioBurstBelow = 5;
constexpr int kAudioReadBelow = 12;
constexpr DWORD kAudioIdleWaitMs = 50;
constexpr DWORD kAudioReadWaitMs = 25;
constexpr DWORD kVideoIdleWaitMs = 20;
constexpr DWORD kVideoReadWaitMs = 8;

} // namespace

void CMediaQueue::AudioThreadProc(CQueueRun* pRun)
{
    AudioReadLoop(*pRun);
}

void CMediaQueue::VideoThreadProc(CQueueRun* pRun)
{
    VideoReadLoop(*pRun);
}

CMediaQueue::ReadOutcome CMediaQueue::PushAudioChunk(IUnknown* pChunk, int& n)
{
    {
        zav::CAutoLock audio(m_csAudio);
        pChunk->AddRef();
        if (!m_aAudioQueue.Push(pChunk)) {
            // Out of memory ends the stream's reading as its end would.
            pChunk->Release();
            m_bAudioMore.store(false);
            return ReadOutcome::Failed;
        }
        m_hAudioQueued.Set();
    }
    FeedAudio(false);
    n = GetAudioCount();
    return ReadOutcome::Queued;
}

CMediaQueue::ReadOutcome CMediaQueue::PushVideoFrame(IVideoSample* pFrame, int& n)
{
    {
        zav::CAutoLock video(m_csVideo);
        if (!m_aVideoQueue.Push(pFrame)) {
            pFrame->Release();
            m_bVideoMore.store(false);
            return ReadOutcome::Failed;
        }
        m_hVideoQueued.Set();
    }
    n = GetVideoCount();
    return ReadOutcome::Queued;
}

CMediaQueue::ReadOutcome CMediaQueue::ReadAudioChunk(CQueueRun& run, ISampleSource* pSource,
                                                     bool bStopCheck, int& n)
{
    // The gate may have been held by the other reader, stuck in the source
    // until after Stop gave up on both: then the source is no longer ours.
    if (run.Detached())
        return ReadOutcome::Abandoned;
    zav::CComPtr<IUnknown> spChunk;
    pSource->ReadAudioSample(kSrcStreamDefault, 0, kChunkMs, &spChunk);
    if (run.Detached())
        return ReadOutcome::Abandoned;
    if (bStopCheck && run.StopRequested())
        return ReadOutcome::Stopped;
    ReadOutcome outcome = ReadOutcome::Ended;
    const bool bAttached = run.WithQueue([&](CMediaQueue& queue) {
        if (spChunk)
            outcome = queue.PushAudioChunk(spChunk, n);
        else
            queue.m_bAudioMore.store(false);
    });
    return bAttached ? outcome : ReadOutcome::Abandoned;
}

CMediaQueue::ReadOutcome CMediaQueue::ReadVideoFrame(CQueueRun& run, ISampleSource* pSource,
                                                     bool bStopCheck, int& n)
{
    if (run.Detached())
        return ReadOutcome::Abandoned;
    zav::CComPtr<IUnknown> spObject;
    pSource->ReadVideoSample(kSrcStreamDefault, 0, &spObject);
    if (run.Detached())
        return ReadOutcome::Abandoned;
    if (bStopCheck && run.StopRequested())
        return ReadOutcome::Stopped;
    zav::CComPtr<IVideoSample> spFrame;
    if (spObject)
        spFrame.QueryFrom(spObject, IID_IVideoSample);
    ReadOutcome outcome = ReadOutcome::Ended;
    const bool bAttached = run.WithQueue([&](CMediaQueue& queue) {
        if (!spObject) {
            queue.m_bVideoMore.store(false);
        } else if (!spFrame) {
            // Not a frame: dropped, and reading goes on.
            outcome = ReadOutcome::Refused;
            n = queue.GetVideoCount();
        } else {
            outcome = queue.PushVideoFrame(spFrame.Detach(), n);
        }
    });
    return bAttached ? outcome : ReadOutcome::Abandoned;
}

void CMediaQueue::AudioReadLoop(CQueueRun& run)
{
    DWORD dwTimeout = kAudioIdleWaitMs;
    while (!run.StopRequested()) {
        ::WaitForSingleObject(run.WakeAudio(), dwTimeout);
        dwTimeout = kAudioIdleWaitMs;
        bool bActive = false;
        int n = 0;
        if (!run.WithQueue([&](CMediaQueue& queue) {
                bActive = queue.GetState() == PlayState::Playing && queue.m_bAudioMore.load();
                n = queue.GetAudioCount();
            }))
            return;
        if (!bActive)
            continue;
        CSourceGate::CHold source(run.Gate(), &run.StopRequest());
        if (!source.Held())
            continue;
        ISampleSource* pSource = source.Source();
        if (n < kAudioReadBelow && !pSource) {
            // Nothing to read from: the stream has ended for this run.
            if (!run.WithQueue([](CMediaQueue& queue) { queue.m_bAudioMore.store(false); }))
                return;
        } else if (n < kAudioReadBelow) {
            ReadOutcome outcome = ReadOutcome::Queued;
            while (n < kAudioBurstBelow && outcome == ReadOutcome::Queued)
                outcome = ReadAudioChunk(run, pSource, true, n);
            if (outcome == ReadOutcome::Abandoned)
                return;
            // The top-up read comes however the burst ended.
            if (outcome != ReadOutcome::Failed && ReadAudioChunk(run, pSource, false, n) == ReadOutcome::Abandoned)
                return;
            dwTimeout = kAudioReadWaitMs;
        }
        // At the end of the stream everything queued goes to the player.
        if (!run.WithQueue([](CMediaQueue& queue) { queue.FeedAudio(!queue.m_bAudioMore.load()); }))
            return;
    }
    run.WithQueue([](CMediaQueue& queue) { queue.ClearAudioQueue(); });
}

void CMediaQueue::VideoReadLoop(CQueueRun& run)
{
    DWORD dwTimeout = kVideoIdleWaitMs;
    while (!run.StopRequested()) {
        ::WaitForSingleObject(run.WakeVideo(), dwTimeout);
        dwTimeout = kVideoIdleWaitMs;
        PlayState state = PlayState::Stopped;
        bool bMore = false;
        int n = 0;
        if (!run.WithQueue([&](CMediaQueue& queue) {
                state = queue.GetState();
                bMore = queue.m_bVideoMore.load();
                n = queue.GetVideoCount();
            }))
            return;
        // Paused, one frame is kept queued whatever the run's marks.
        const int nHigh = state == PlayState::Paused ? 1 : run.HighMark();
        const int nLow = state == PlayState::Paused ? 0 : run.LowMark();
        if (!bMore || n >= nHigh)
            continue;
        CSourceGate::CHold source(run.Gate(), &run.StopRequest());
        if (!source.Held())
            continue;
        ISampleSource* pSource = source.Source();
        if (!pSource) {
            if (!run.WithQueue([](CMediaQueue& queue) { queue.m_bVideoMore.store(false); }))
                return;
            continue;
        }
        ReadOutcome outcome = ReadOutcome::Queued;
        while (n < nLow && (outcome == ReadOutcome::Queued || outcome == ReadOutcome::Refused))
            outcome = ReadVideoFrame(run, pSource, true, n);
        if (outcome == ReadOutcome::Abandoned)
            return;
        const int nBeforeTopUp = n;
        if (outcome != ReadOutcome::Failed && ReadVideoFrame(run, pSource, false, n) == ReadOutcome::Abandoned)
            return;
        dwTimeout = nBeforeTopUp < nHigh ? kVideoReadWaitMs : kVideoIdleWaitMs;
    }
    run.WithQueue([](CMediaQueue& queue) { queue.ClearVideoQueue(); });
}
