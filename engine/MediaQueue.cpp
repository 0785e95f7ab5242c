#include "engine/MediaQueue.h"

#include "com/Boundary.h"
#include "engine/QueueRun.h"
#include "engine/SourceGate.h"
#include "resources/InterfaceCodes.h"

CMediaQueue::CMediaQueue(DWORD dwReaderStopTimeout) : m_dwReaderStopTimeout(dwReaderStopTimeout) {}

CMediaQueue::~CMediaQueue()
{
    {
        zav::CAutoLock runHold(m_csRun);
        StopRun(runHold);
    }
}

zav::CRefPtr<CSourceGate> CMediaQueue::AcquireGate(bool bCreate)
{
    zav::CAutoLock lock(m_csGate);
    if (!m_pGate && bCreate)
        m_pGate = zav::CRefPtr<CSourceGate>(new CSourceGate);
    return m_pGate;
}

void CMediaQueue::SetSource(IUnknown* pSource)
{
    ++m_nTicket;
    zav::CAutoLock runHold(m_csRun);
    StopRun(runHold);
    const zav::CRefPtr<CSourceGate> gate = AcquireGate(true);
    CSourceGate::CHold source(*gate);
    source.Replace(pSource);
}

void CMediaQueue::SetAudioPlayer(IUnknown* pPlayer)
{
    zav::CComPtr<IQuenda5> spPlayer;
    if (pPlayer)
        spPlayer.QueryFrom(pPlayer, IID_IQuenda5);
    {
        zav::CAutoLock audio(m_csAudio);
        std::swap(m_spAudioPlayer, spPlayer);
    }
    // The old player is released here, outside the lock.
}

HRESULT CMediaQueue::Start(double dStartMs, int bVideo, int bAudio, int nHighMark, int nLowMark,
                           std::optional<unsigned> ticket)
{
    const unsigned nTicket = ticket ? *ticket : TakeTicket();
    zav::CRefPtr<CSourceGate> gate;
    {
        zav::CAutoLock runHold(m_csRun);
        if (!TicketIsCurrent(nTicket))
            return S_FALSE;
        StopRun(runHold);
        ZAV_RETURN_IF_FAILED(zav::CatchHResult([&] {
            gate = AcquireGate(true);
            return S_OK;
        }));
    }
    {
        // Without m_csRun, so that a Stop meanwhile need not wait for a slow
        // source. No reader of this queue exists, but a skip from the
        // playback thread may still run; the gate keeps the source's calls
        // one at a time. The ticket is looked at before each seek: a Stop
        // made while the video seek waited in the source seeks nothing more.
        CSourceGate::CHold source(*gate);
        ISampleSource* pSource = source.Source();
        if (!TicketIsCurrent(nTicket))
            return S_FALSE;
        if (pSource && bVideo)
            pSource->SeekVideoStream(kSrcStreamDefault, 0, dStartMs);
        if (!TicketIsCurrent(nTicket))
            return S_FALSE;
        if (pSource && bAudio)
            pSource->SeekAudioStream(kSrcStreamDefault, 0, dStartMs);
    }
    zav::CAutoLock runHold(m_csRun);
    if (!TicketIsCurrent(nTicket))
        return S_FALSE;
    return StartRun(runHold, std::move(gate), bVideo, bAudio, nHighMark, nLowMark);
}

HRESULT CMediaQueue::StartRun(const zav::CAutoLock& runHold, zav::CRefPtr<CSourceGate> gate, int bVideo, int bAudio,
                              int nHighMark, int nLowMark)
{
    {
        zav::CAutoLock flags(m_csFlags);
        ++m_nRunSerial;
        m_nVideoHighMark.store(nHighMark);
        m_bVideoEnabled.store(bVideo != 0);
        m_bAudioEnabled.store(bAudio != 0);
        m_bVideoMore.store(bVideo != 0);
        m_bAudioMore.store(bAudio != 0);
        m_bStopRequested.store(false);
    }
    m_hVideoQueued.Reset();
    m_hAudioQueued.Reset();
    m_hWakeVideo.Reset();
    m_hWakeAudio.Reset();
    m_bRunning.store(true);

    HRESULT hr = zav::CatchHResult([&] {
        m_pRun = zav::CRefPtr<CQueueRun>(
            new CQueueRun(*this, std::move(gate), m_hWakeVideo.Get(), m_hWakeAudio.Get(), nHighMark, nLowMark));
        return S_OK;
    });
    if (m_pRun) {
        // The readers start suspended, so that no audio read comes before
        // the priority is raised.
        hr = m_audioThread.Start<&CMediaQueue::AudioThreadProc>(*m_pRun, zav::Apartment::SingleThreaded, true);
        if (SUCCEEDED(hr))
            hr = m_videoThread.Start<&CMediaQueue::VideoThreadProc>(*m_pRun, zav::Apartment::SingleThreaded,
                                                                    true);
    }
    if (FAILED(hr)) {
        // A run without one of its readers is no run: a reader that did
        // start sees the stop request as soon as it runs.
        m_bStopRequested.store(true);
        if (m_pRun)
            m_pRun->RequestStop();
        if (m_audioThread.Started())
            m_audioThread.Resume();
        StopRun(runHold);
        return hr;
    }
    ::SetThreadPriority(m_audioThread.Handle(), THREAD_PRIORITY_HIGHEST);
    m_audioThread.Resume();
    m_videoThread.Resume();
    m_hWakeAudio.Set();
    m_hWakeVideo.Set();
    return S_OK;
}

void CMediaQueue::Stop()
{
    // First, so that a start still seeking the source starts nothing.
    ++m_nTicket;
    zav::CAutoLock runHold(m_csRun);
    StopRun(runHold);
}

void CMediaQueue::StopRun(const zav::CAutoLock&)
{
    if (!m_bRunning.load())
        return;
    m_bStopRequested.store(true);
    if (m_pRun)
        m_pRun->RequestStop();

    bool bAbandoned = !JoinReader(m_videoThread, m_hWakeVideo);
    bAbandoned = !JoinReader(m_audioThread, m_hWakeAudio) || bAbandoned;
    if (m_pRun) {
        // A reader still running can no longer reach the queue.
        m_pRun->Detach();
        m_pRun.Reset();
    }
    if (bAbandoned) {
        // The late reader may sit in a source call holding the gate's lock:
        // the queue lets go of that source rather than call it a second
        // time at once. A later SetSource gives it a fresh gate.
        zav::CRefPtr<CSourceGate> old;
        {
            zav::CAutoLock lock(m_csGate);
            std::swap(old, m_pGate);
        }
    }

    ClearVideoQueue();
    ClearAudioQueue();
    m_hVideoQueued.Reset();
    m_hAudioQueued.Reset();
    zav::CAutoLock flags(m_csFlags);
    ++m_nRunSerial;
    m_bVideoMore.store(true);
    m_bAudioMore.store(true);
    m_bRunning.store(false);
}

bool CMediaQueue::JoinReader(zav::CWorkerThread& thread, zav::CEvent& wake)
{
    if (!thread.Started())
        return true;
    wake.Set();
    return thread.Join(m_dwReaderStopTimeout.load());
}
