#include <algorithm>
#include <cmath>

#include "com/Boundary.h"
#include "control/ControlErrors.h"
#include "control/Tarvex5.h"
#include "resources/InterfaceCodes.h"
#include "views/VideoView.h"

// The play commands and the play state. StartPlay, Seek, PrevFrame and
// NextFrame hold the main lock throughout, and wait as they must for the
// source, the view and the player. PausePlay and StopPlay never take it:
// they stay a way out for a host thread while another one waits under it.
// Nor do get_State and get_CurrentTime: the window's thread reads them from
// its timer, and a source may read them back from inside a command's call;
// they read the queue's state lock and the position's atomic, whose writers
// settle it before they let a reader see it.
// Every move of the play state, the run and the position (while no pass
// runs) and the posting of their events is made under the hand-off lock, by
// its rules (see CPassHandoff), and every call out with it let go. So:
// - PausePlay reads the state under the queue's state lock and returns at
//   once unless a pass runs; then it waits for the pass's end and restarts
//   the queue at the position (source seeks, the readers' joins).
// - StopPlay waits for the pass's end, then, to drop the picture, for
//   another thread's present (m_csPicture) and any other view call in
//   progress, an Open included (the view's lock), and for the readers'
//   joins within the readers' stop bound; never for another host thread's
//   call into the source or the player. A break ends every wait of the
//   pass but its calls out (the source's own skip, the frames, the view's
//   prepare and present, m_csAudio and the player; see PlaybackPass.cpp),
//   so a source stalled in a read holds neither the pass nor the stop
//   beyond the bound.
// - A command made on a thread inside that thread's own start or stop
//   waits for neither: StartPlay, operation 202, Seek and the frame steps
//   start nothing and return, and StopPlay and PausePlay act as from any
//   other thread (see CPassHandoff).
// - A stop wins: a start, resume, re-prime, seek or frame step whose run a
//   stop ended meanwhile moves nothing and posts nothing once its call out
//   returns, and the queue starts nothing for it.
// The playback thread never takes m_cs, so waiting for the end of its pass
// under m_cs cannot deadlock.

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
    CHold hold(m_handoff.Lock());
    m_handoff.WaitSettled(hold);
    const PlayState state = m_handoff.State(hold);
    if (state == PlayState::Playing || (state == PlayState::Paused && suspended))
        return S_OK;
    const bool fresh = state == PlayState::Stopped;
    return CarryOutStart(hold, fresh ? startPos : resumePos, fresh, suspended != VARIANT_FALSE);
}

HRESULT CTarvex5::CarryOutStart(CHold& hold, double fromMs, bool fresh, bool suspended)
{
    const int highMark = suspended ? 1 : m_nMaxVideoBufferSize;
    const int lowMark = suspended ? 0 : m_nCritVideoBufferSize;
    // The position starts where the clock does: a resume elsewhere than the
    // paused position would otherwise pace its frames from the old one.
    m_dCurrentTime.store(fromMs);
    m_dBaseTime = fromMs;
    m_dLastAudioPos = -1.0;
    unsigned run;
    {
        const CPassHandoff::CStart start(m_handoff, hold);
        run = start.Run();
        HRESULT hr;
        {
            const CPassHandoff::CLetGo letGo(hold);
            if (fresh) {
                FreshStart();
                if (!m_bVideoOn.load() && !m_bAudioOn.load())
                    return ReportInvalidArgument();
            }
            hr = m_queue.Start(fromMs, m_bVideoOn.load(), m_bAudioOn.load(), highMark, lowMark, start.Ticket());
        }
        // A stop meanwhile won: the queue started nothing, or its stop ends
        // what it started.
        if (hr != S_OK || !m_handoff.IsCurrent(hold, run))
            return FAILED(hr) ? hr : S_OK;
    }
    m_handoff.RequestBreak(hold);
    // The state and its event before the wake: the pass's own end (and its
    // events) then always come after them.
    if (!suspended) {
        m_nPassPrimeFrames = highMark;
        PostEvent(kDispOnChangeState);
        m_handoff.Wake(hold);
        return S_OK;
    }
    // Paused before the wait for the head frame, so that a stop can end it.
    m_handoff.SetPaused(hold);
    {
        const CPassHandoff::CLetGo letGo(hold);
        ShowHeadFrame(false, run);
    }
    if (m_handoff.IsCurrent(hold, run))
        PostEvent(kDispOnChangeState);
    return S_OK;
}

// Decides the run's streams and hands their formats over. Nothing done for
// one stream is undone when the other one, or the start, fails.
void CTarvex5::FreshStart()
{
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
    const zav::CAutoLock setup(m_csViewSetup);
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
    double startMs = m_dCurrentTime.load();
    if (take)
        spFrame->GetStartTime(&startMs);
    zav::CAutoLock picture(m_csPicture);
    {
        CHold hold(m_handoff.Lock());
        if (!m_handoff.IsCurrent(hold, run))
            return;
        if (take)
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
        if (!m_handoff.IsCurrent(hold, run))
            return S_OK;
    }
    // Another thread's start (a seek's resume) takes the run on from this
    // pass's end, with a position of its own.
    if (m_handoff.StartUnderWay(hold))
        return S_OK;
    // Only now: the pass wrote its last position before it set state 2.
    m_dCurrentTime.store(savedMs);
    if (!rePrime)
        return S_OK;
    const CPassHandoff::CStart start(m_handoff, hold);
    const CPassHandoff::CLetGo letGo(hold);
    const HRESULT hr = m_queue.Start(savedMs, m_bVideoOn.load(), m_bAudioOn.load(), 1, 0, start.Ticket());
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CTarvex5::get_State(long* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<long>(m_queue.GetState());
    return S_OK;
}

STDMETHODIMP CTarvex5::get_CurrentTime(double* Time)
{
    if (!Time)
        return E_POINTER;
    *Time = m_dCurrentTime.load();
    return S_OK;
}

STDMETHODIMP CTarvex5::StartPlay(VARIANT_BOOL Suspended)
{
    return zav::CatchHResult([&] {
        if (m_handoff.InsideOwnChange())
            return S_OK;
        zav::CAutoLock lock(m_cs);
        return StartPlayAt(0.0, m_dCurrentTime.load(), Suspended);
    });
}

STDMETHODIMP CTarvex5::PausePlay()
{
    return zav::CatchHResult([&] {
        // Only a running pass is paused: in any other state the answer comes
        // at once, whatever another thread waits on.
        if (m_queue.GetState() != PlayState::Playing)
            return S_OK;
        CHold hold(m_handoff.Lock());
        if (m_handoff.Ending(hold))
            return S_OK;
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
    // again; a stop on another thread that won leaves nothing to do but to
    // wait for its end.
    bool passEnded = true;
    for (;;) {
        if (m_handoff.Ending(hold)) {
            if (!m_handoff.CarriedOutHere(hold))
                m_handoff.WaitEnded(hold);
            return S_OK;
        }
        const PlayState state = m_handoff.State(hold);
        if (state == PlayState::Stopped)
            return S_OK;
        if (state != PlayState::Playing || !passEnded)
            break;
        m_handoff.RequestBreak(hold);
        passEnded = m_handoff.WaitPassEnd(hold, passBoundMs);
    }
    {
        const CPassHandoff::CEnding ending(m_handoff, hold);
        m_bVideoOn.store(false);
        m_bAudioOn.store(false);
        {
            const CPassHandoff::CLetGo letGo(hold);
            // A pass still inside the view after the bound holds the view's
            // lock: the release then leaves the picture to the view's own
            // teardown.
            if (passEnded)
                DropPicture();
            m_queue.Stop();
        }
        m_dCurrentTime.store(0.0);
    }
    PostEvent(kDispOnChangeState);
    return S_OK;
}

// After every present of the run's frames by a host thread.
void CTarvex5::DropPicture()
{
    zav::CAutoLock picture(m_csPicture);
    if (const zav::CRefPtr<CVideoView> view = CurrentView())
        view->SendData(nullptr, true);
}

// NaN and +infinity go nowhere; -infinity is below every position.
STDMETHODIMP CTarvex5::Seek(double Time)
{
    return zav::CatchHResult([&] {
        if (m_handoff.InsideOwnChange())
            return S_OK;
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
            m_handoff.WaitSettled(hold);
            run = m_handoff.Run(hold);
            const PlayState state = m_handoff.State(hold);
            if (state == PlayState::Stopped)
                return S_OK;
            if (state == PlayState::Playing) {
                // The resume belongs to the run the pause found: a stop in
                // between leaves it undone, never a fresh start.
                InternalPausePlay(false, hold);
                if (!m_handoff.IsCurrent(hold, run))
                    return S_OK;
                CarryOutStart(hold, Time, false, false);
                return S_OK;
            }
            m_dCurrentTime.store(Time);
        }
        m_queue.SeekVideo(Time);
        ShowHeadFrame(false, run);
        return S_OK;
    });
}

bool CTarvex5::SteppingRun(unsigned* run)
{
    CHold hold(m_handoff.Lock());
    m_handoff.WaitSettled(hold);
    if (m_handoff.State(hold) != PlayState::Paused || !m_bVideoOn.load())
        return false;
    *run = m_handoff.Run(hold);
    return true;
}

STDMETHODIMP CTarvex5::PrevFrame()
{
    return zav::CatchHResult([&] {
        if (m_handoff.InsideOwnChange())
            return S_OK;
        zav::CAutoLock lock(m_cs);
        unsigned run;
        if (!SteppingRun(&run) || !SourceCanSeek())
            return S_OK;
        double targetMs;
        {
            CHold hold(m_handoff.Lock());
            if (!m_handoff.IsCurrent(hold, run))
                return S_OK;
            targetMs = std::max(0.0, m_dCurrentTime.load() - 1000.0 / m_dFrameRate);
            m_dCurrentTime.store(targetMs);
        }
        m_queue.SeekVideo(targetMs);
        ShowHeadFrame(true, run);
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::NextFrame()
{
    return zav::CatchHResult([&] {
        if (m_handoff.InsideOwnChange())
            return S_OK;
        zav::CAutoLock lock(m_cs);
        unsigned run;
        if (!SteppingRun(&run))
            return S_OK;
        ShowHeadFrame(true, run);
        return S_OK;
    });
}
