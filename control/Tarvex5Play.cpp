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
// under m_cs cannot deadlock. Every move of the play state, and every write
// of the position while no pass runs, is made under the hand-off lock, by
// its rules (see CPassHandoff); no wait for a frame is made under it.

namespace {

constexpr double kDefaultFrameRate = 30.0;
constexpr double kMaxFrameRate = 80.0;
constexpr double kSeekSnapMs = 50.0;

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
    unsigned run;
    {
        CHold hold(m_handoff.Lock());
        const PlayState state = m_handoff.State(hold);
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
        m_handoff.RequestBreak(hold);
        // The state and its event before the wake: the pass's own end (and
        // its events) then always come after them.
        if (!suspended) {
            m_nPassPrimeFrames = highMark;
            PostEvent(kDispOnChangeState);
            m_handoff.Wake(hold);
            return S_OK;
        }
        m_handoff.SetPaused(hold);
        run = m_handoff.Run(hold);
    }
    // Outside the hand-off lock: a stop may end the wait for a slow source.
    ShowHeadFrame(false, run);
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

void CTarvex5::ShowHeadFrame(bool take, unsigned run)
{
    m_queue.WaitVideo(1);
    const zav::CComPtr<IVideoSample> spFrame = m_queue.PeekVideoFrame();
    if (!spFrame)
        return;
    CHold hold(m_handoff.Lock());
    if (m_handoff.Run(hold) != run)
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

// A pass started meanwhile by another thread (a seek's resume) discarded
// the request: it is asked again, with the position of that moment.
HRESULT CTarvex5::InternalPausePlay(bool rePrime, CHold& hold)
{
    if (m_handoff.State(hold) != PlayState::Playing)
        return S_OK;
    const unsigned run = m_handoff.Run(hold);
    double savedMs = 0.0;
    while (m_handoff.State(hold) == PlayState::Playing) {
        savedMs = m_dCurrentTime.load();
        m_handoff.RequestBreak(hold);
        m_handoff.WaitPassEnd(hold, INFINITE);
        if (m_handoff.Run(hold) != run)
            return S_OK;
    }
    // Only now: the pass wrote its last position before it set state 2.
    m_dCurrentTime.store(savedMs);
    m_handoff.SetPaused(hold);
    return rePrime ? m_queue.Start(savedMs, m_bVideoOn.load(), m_bAudioOn.load(), 1, 0) : S_OK;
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
    return zav::CatchHResult([&] {
        CHold hold(m_handoff.Lock());
        return InternalPausePlay(true, hold);
    });
}

STDMETHODIMP CTarvex5::StopPlay()
{
    return zav::CatchHResult([&] { return StopPlayback(INFINITE); });
}

// The final release bounds the wait for the pass; a pass still running then
// is left to the teardown of late workers, and its end changes nothing.
HRESULT CTarvex5::StopPlayback(DWORD passBoundMs)
{
    CHold hold(m_handoff.Lock());
    // A pass started meanwhile by another thread (a seek's resume) is asked
    // again; a stop on another thread that won leaves nothing to do.
    bool passEnded = true;
    while (passEnded && m_handoff.State(hold) == PlayState::Playing) {
        m_handoff.RequestBreak(hold);
        passEnded = m_handoff.WaitPassEnd(hold, passBoundMs);
    }
    if (m_handoff.State(hold) == PlayState::Stopped)
        return S_OK;
    // A pass still inside the view after the bound holds the view's lock:
    // the release then leaves the picture to the view's own teardown.
    const zav::CRefPtr<CVideoView> view = CurrentView();
    if (view && passEnded)
        view->SendData(nullptr, true);
    m_bVideoOn.store(false);
    m_bAudioOn.store(false);
    m_queue.Stop();
    m_dCurrentTime.store(0.0);
    m_handoff.EndRun(hold);
    PostEvent(kDispOnChangeState);
    return S_OK;
}

// NaN and +infinity go nowhere; -infinity is below every position.
STDMETHODIMP CTarvex5::Seek(double Time)
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        if (std::isnan(Time) || Time == HUGE_VAL || m_queue.GetState() == PlayState::Stopped)
            return S_OK;
        if (SourceCanSeek()) {
            if (Time < kSeekSnapMs)
                Time = 0.0;
        } else if (Time != 0.0) {
            return S_OK;
        }
        unsigned run;
        {
            CHold hold(m_handoff.Lock());
            run = m_handoff.Run(hold);
            const PlayState state = m_handoff.State(hold);
            if (state == PlayState::Stopped)
                return S_OK;
            if (state == PlayState::Playing) {
                // The resume is made under the hand-off lock as well, so
                // that no stop comes between the pause and the resume.
                InternalPausePlay(false, hold);
                if (m_handoff.Run(hold) != run)
                    return S_OK;
                m_dCurrentTime.store(Time);
                return static_cast<ITarvex5*>(this)->StartPlay(VARIANT_FALSE);
            }
            m_dCurrentTime.store(Time);
            m_queue.SeekVideo(Time);
        }
        ShowHeadFrame(false, run);
        return S_OK;
    });
}

bool CTarvex5::SteppingRun(unsigned* run)
{
    CHold hold(m_handoff.Lock());
    if (m_handoff.State(hold) != PlayState::Paused || !m_bVideoOn.load())
        return false;
    *run = m_handoff.Run(hold);
    return true;
}

STDMETHODIMP CTarvex5::PrevFrame()
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        unsigned run;
        if (!SteppingRun(&run) || !SourceCanSeek())
            return S_OK;
        {
            CHold hold(m_handoff.Lock());
            if (m_handoff.Run(hold) != run)
                return S_OK;
            m_dCurrentTime.store(std::max(0.0, m_dCurrentTime.load() - 1000.0 / m_dFrameRate));
            m_queue.SeekVideo(m_dCurrentTime.load());
        }
        ShowHeadFrame(true, run);
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::NextFrame()
{
    return zav::CatchHResult([&] {
        zav::CAutoLock lock(m_cs);
        unsigned run;
        if (!SteppingRun(&run))
            return S_OK;
        ShowHeadFrame(true, run);
        return S_OK;
    });
}
