#include <algorithm>
#include <cmath>

#include "com/Boundary.h"
#include "control/ControlErrors.h"
#include "control/Tarvex5.h"
#include "resources/InterfaceCodes.h"
#include "views/VideoView.h"

// The play commands and the play state. StartPlay, Seek, PrevFrame and
// NextFrame hold the main lock throughout; PausePlay and StopPlay take no
// lock of the control, so they stay a way out for a host thread while
// another one waits under the lock for a frame from a slow source. The
// playback thread never takes m_cs, so waiting for the end of its pass
// under m_cs cannot deadlock.

namespace {

constexpr double kDefaultFrameRate = 30.0;
constexpr double kMaxFrameRate = 80.0;
constexpr double kSeekSnapMs = 50.0;
constexpr DWORD kPassPollMs = 50;

} // namespace

zav::CRefPtr<CVideoView> CTarvex5::CurrentView()
{
    zav::CAutoLock lock(m_csView);
    return m_pView;
}

void CTarvex5::ReplaceView(zav::CRefPtr<CVideoView> view)
{
    zav::CRefPtr<CVideoView> old;
    {
        zav::CAutoLock lock(m_csView);
        old = std::move(m_pView);
        m_pView = std::move(view);
    }
    // The old view is let go outside the lock: its last release deletes it.
}

HRESULT CTarvex5::StartPlayAt(double startPos, double resumePos, VARIANT_BOOL suspended)
{
    if (!m_spMediaSrc)
        return ReportInvalidArgument();
    const PlayState state = m_queue.GetState();
    if (state == PlayState::Playing || (state == PlayState::Paused && suspended))
        return S_OK;
    m_dLastAudioPos = -1.0;
    if (state == PlayState::Paused)
        m_dBaseTime = resumePos;
    else
        FreshStart(startPos);
    if (!m_bVideoOn.load() && !m_bAudioOn.load())
        return ReportInvalidArgument();

    const int highMark = suspended ? 1 : m_nMaxVideoBufferSize;
    const int lowMark = suspended ? 0 : m_nCritVideoBufferSize;
    ZAV_RETURN_IF_FAILED(m_queue.Start(m_dBaseTime, m_bVideoOn.load(), m_bAudioOn.load(), highMark, lowMark));
    m_bBreak.store(true);
    if (suspended) {
        ShowHeadFrame(false);
    } else {
        m_nPassPrimeFrames = highMark;
        ::SetEvent(m_hPlayEvent.Get());
    }
    m_queue.SetState(suspended ? PlayState::Paused : PlayState::Playing);
    PostEvent(kDispOnChangeState);
    return S_OK;
}

// Decides the run's streams and hands their formats over. Nothing done for
// one stream is undone when the other one, or the start, fails.
void CTarvex5::FreshStart(double startMs)
{
    m_dCurrentTime.store(startMs);
    m_dBaseTime = startMs;
    int hasVideo = 0;
    int hasAudio = 0;
    m_spMediaSrc->HasVideoStream(&hasVideo);
    m_spMediaSrc->HasAudioStream(&hasAudio);
    m_bVideoOn.store(hasVideo != 0 && OpenVideo());
    m_bAudioOn.store(hasAudio != 0 && m_spAudioPlayer && HandOverAudioFormat());
}

// The view gets the host's format if it set one, else the stream's; the
// frame rate always comes from the stream.
bool CTarvex5::OpenVideo()
{
    const zav::CRefPtr<CVideoView> view = CurrentView();
    if (!view || !view->IsValid())
        return false;
    zav::CComPtr<IUnknown> spFormat;
    m_spMediaSrc->GetVideoStreamFormat(kSrcStreamDefault, &spFormat);
    if (!spFormat)
        return false;
    zav::CComPtr<IVideoFormat> spVideoFormat;
    spVideoFormat.QueryFrom(spFormat, IID_IVideoFormat);
    double rate = m_dFrameRate;
    if (spVideoFormat)
        spVideoFormat->GetFrameRate(&rate);
    else
        rate = kDefaultFrameRate;
    // A rate that is not a number would make a frame step land nowhere.
    m_dFrameRate = std::isnan(rate) || rate > kMaxFrameRate ? kDefaultFrameRate : rate;
    view->SetVideoFormat(m_spVideoFormat ? static_cast<IUnknown*>(m_spVideoFormat.Get()) : spFormat.Get());
    return view->Open() != FALSE;
}

// The host's override goes to the source as it is, before it is set to
// 16 bits, as the source and the player have always been given it.
bool CTarvex5::HandOverAudioFormat()
{
    zav::CComPtr<IAudioFormat> spAudioFormat;
    if (m_spAudioFormat) {
        spAudioFormat.QueryFrom(m_spAudioFormat, IID_IAudioFormat);
        m_spMediaSrc->SetAudioStreamFormat(kSrcStreamDefault, m_spAudioFormat);
    } else {
        zav::CComPtr<IUnknown> spFormat;
        m_spMediaSrc->GetAudioStreamFormat(kSrcStreamDefault, &spFormat);
        if (spFormat)
            spAudioFormat.QueryFrom(spFormat, IID_IAudioFormat);
    }
    if (!spAudioFormat)
        return false;
    spAudioFormat->SetBitsPerSample(16);
    m_spAudioPlayer->SetAudioFormat(spAudioFormat);
    return true;
}

bool CTarvex5::SourceCanSeek()
{
    if (!m_spMediaSrc)
        return false;
    VARIANT_BOOL canSeek = VARIANT_FALSE;
    m_spMediaSrc->GetCapability(kSrcStreamAll, kSrcCapSeekable, &canSeek);
    return canSeek != VARIANT_FALSE;
}

void CTarvex5::ShowHeadFrame(bool take)
{
    m_queue.WaitVideo(1);
    zav::CComPtr<IVideoSample> spFrame;
    spFrame.Attach(m_queue.PeekVideoFrame());
    if (!spFrame)
        return;
    if (take) {
        double startMs = m_dCurrentTime.load();
        spFrame->GetStartTime(&startMs);
        m_dCurrentTime.store(startMs);
    }
    if (const zav::CRefPtr<CVideoView> view = CurrentView())
        view->SendData(spFrame, true);
    if (take)
        m_queue.PopVideoFrame();
}

HRESULT CTarvex5::InternalPausePlay(bool rePrime)
{
    if (m_queue.GetState() != PlayState::Playing)
        return S_OK;
    const double savedMs = m_dCurrentTime.load();
    WaitForPassEnd();
    // Only now: the pass wrote its last position before it set state 2.
    m_dCurrentTime.store(savedMs);
    m_queue.SetState(PlayState::Paused);
    if (!rePrime)
        return S_OK;
    return m_queue.Start(savedMs, m_bVideoOn.load(), m_bAudioOn.load(), 1, 0);
}

// A pass that began meanwhile cleared the request at its start: it is asked
// again after every look. A stop on another thread ends the wait as well.
bool CTarvex5::WaitForPassEnd(DWORD boundMs)
{
    const ULONGLONG start = ::GetTickCount64();
    m_bBreak.store(true);
    while (m_queue.GetState() == PlayState::Playing) {
        if (boundMs != INFINITE && ::GetTickCount64() - start >= boundMs)
            return false;
        ::Sleep(kPassPollMs);
        m_bBreak.store(true);
    }
    return true;
}

STDMETHODIMP CTarvex5::get_State(long* pVal)
{
    if (!pVal)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *pVal = static_cast<long>(m_queue.GetState());
    return S_OK;
}

STDMETHODIMP CTarvex5::get_CurrentTime(double* Time)
{
    if (!Time)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *Time = m_dCurrentTime.load();
    return S_OK;
}

STDMETHODIMP CTarvex5::StartPlay(VARIANT_BOOL Suspended)
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        return StartPlayAt(0.0, m_dCurrentTime.load(), Suspended);
    });
}

STDMETHODIMP CTarvex5::PausePlay()
{
    return zav::CatchHResult([&] { return InternalPausePlay(true); });
}

STDMETHODIMP CTarvex5::StopPlay()
{
    return zav::CatchHResult([&] { return StopPlayback(INFINITE); });
}

// The final release bounds the wait for the pass; a pass still running then
// is left to the teardown of late workers.
HRESULT CTarvex5::StopPlayback(DWORD passBoundMs)
{
    if (m_queue.GetState() == PlayState::Stopped)
        return S_OK;
    // A pass still inside the view after the bound holds the view's lock:
    // the release then leaves the picture to the view's own teardown.
    const bool passEnded = WaitForPassEnd(passBoundMs);
    const zav::CRefPtr<CVideoView> view = CurrentView();
    if (view && passEnded)
        view->SendData(nullptr, true);
    m_bVideoOn.store(false);
    m_bAudioOn.store(false);
    m_queue.Stop();
    m_dCurrentTime.store(0.0);
    m_queue.SetState(PlayState::Stopped);
    PostEvent(kDispOnChangeState);
    return S_OK;
}

STDMETHODIMP CTarvex5::Seek(double Time)
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        // A position that is not a finite number goes nowhere.
        if (!std::isfinite(Time) || m_queue.GetState() == PlayState::Stopped)
            return S_OK;
        if (SourceCanSeek()) {
            if (Time < kSeekSnapMs)
                Time = 0.0;
        } else if (Time != 0.0) {
            return S_OK;
        }
        const PlayState state = m_queue.GetState();
        if (state == PlayState::Playing) {
            InternalPausePlay(false);
            m_dCurrentTime.store(Time);
            return static_cast<ITarvex5*>(this)->StartPlay(VARIANT_FALSE);
        }
        const HRESULT hr = InternalPausePlay(true);
        m_dCurrentTime.store(Time);
        if (state == PlayState::Paused)
            m_queue.SeekVideo(Time);
        else
            m_queue.Seek(Time);
        ShowHeadFrame(false);
        return hr;
    });
}

STDMETHODIMP CTarvex5::PrevFrame()
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        if (m_queue.GetState() != PlayState::Paused || !m_bVideoOn.load() || !SourceCanSeek())
            return S_OK;
        m_dCurrentTime.store(std::max(0.0, m_dCurrentTime.load() - 1000.0 / m_dFrameRate));
        m_queue.SeekVideo(m_dCurrentTime.load());
        ShowHeadFrame(true);
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::NextFrame()
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        if (m_queue.GetState() == PlayState::Paused && m_bVideoOn.load())
            ShowHeadFrame(true);
        return S_OK;
    });
}
