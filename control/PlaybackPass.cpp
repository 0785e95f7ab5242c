#include <algorithm>

#include "com/Boundary.h"
#include "control/Tarvex5.h"
#include "engine/PassClock.h"
#include "engine/WaitStep.h"
#include "resources/InterfaceCodes.h"
#include "views/VideoView.h"

// The playback pass, on the playback thread: one pass per wake, from the
// priming of the queue to the end of the media or a stop request. The
// thread takes no lock of the control's but the hand-off lock, at the
// start and the end of a pass (see CPassHandoff for who may set and clear
// what); the host steers it through the wake, m_bBreak and the play state.
// The view it presents through comes by a counted reference (CurrentView).
// Owned by the thread during a pass: the pass clock, m_dLastAudioPos; it
// writes m_dCurrentTime while it runs.
//
// The waits of a pass, and whether a break (m_bBreak: PausePlay, StopPlay,
// a playing Seek, the final release) ends them:
// - A break ends them within a step: the queue's waits for frames and
//   chunks (20 ms polls), the skip's wait for the source, which a reader
//   holds through its read (20 ms polls), PreciseWait (after its sleep of
//   at most 50 ms, or its timer wait of less than 80 ms), and the audio-only
//   loop's 10 ms sleep.
// - A break does not end the calls out; each ends when its callee returns:
//   the source's own skip (SkipVideoStream), the frames' calls, the view's
//   prepare and present (SendData, RedrawData, under the view's lock), the
//   player's calls, and m_csAudio, which the audio reader holds across its
//   calls into the player.
// - The rest are short locks whose holders call out, if at all, only to
//   the frames: the hand-off lock, m_csView, the state lock, the event
//   queue's lock and m_csVideo.

namespace {

constexpr int kPrimeFramesMax = 4;
constexpr int kPrimeChunks = 6;
constexpr int kRefillChunks = 5;
constexpr DWORD kAudioPollMs = 10;

std::int64_t NowNs()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    // Whole seconds and the rest apart, so the product cannot overflow.
    return (now.QuadPart / frequency) * 1000000000LL + (now.QuadPart % frequency) * 1000000000LL / frequency;
}

bool IsPlaying(IQuenda5* pPlayer)
{
    VARIANT_BOOL playing = VARIANT_FALSE;
    pPlayer->IsPlaying(&playing);
    return playing != VARIANT_FALSE;
}

FrameTimes TimesOf(IVideoSample* pFrame)
{
    FrameTimes times;
    pFrame->GetStartTime(&times.startMs);
    pFrame->GetDuration(&times.durationMs);
    return times;
}

} // namespace

void CTarvex5::PlaybackThreadProc(CTarvex5* self)
{
    for (;;) {
        ::WaitForSingleObject(self->m_handoff.PlayEvent(), INFINITE);
        if (self->m_bQuit.load())
            return;
        self->RunPass();
        if (self->m_bQuit.load())
            return;
    }
}

bool CTarvex5::StopAsked() const { return m_bQuit.load() || m_handoff.BreakAsked(); }

void CTarvex5::RunPass()
{
    m_handoff.BeginPass();
    // Nothing the pass calls is meant to throw; should it, the pass still
    // ends as every pass does.
    zav::CatchQuietly([&] { PlayPass(); });
    EndPass();
}

void CTarvex5::PlayPass()
{
    double lastDurationMs = 0.0;
    m_queue.WaitVideo(std::min(m_nPassPrimeFrames, kPrimeFramesMax), &m_handoff.Break());
    if (m_bVideoOn.load()) {
        const zav::CComPtr<IVideoSample> spFrame = m_queue.PeekVideoFrame();
        if (spFrame) {
            lastDurationMs = TimesOf(spFrame).durationMs;
            if (zav::CRefPtr<CVideoView> view = CurrentView())
                view->SendData(spFrame, true);
            m_queue.PopVideoFrame();
        }
    }
    m_queue.WaitAudio(kPrimeChunks, &m_handoff.Break());

    std::int64_t passStartNs;
    CPassClock::Mode mode = CPassClock::Mode::Steady;
    if (m_queue.GetAudioCount() > 0) {
        {
            // The audio reader must not hand the player a chunk between its
            // start and the first one.
            const CMediaQueue::CAudioHold hold(m_queue);
            if (IQuenda5* pPlayer = m_spAudioPlayer)
                pPlayer->Start();
            m_queue.FeedAudioOnce(hold);
            passStartNs = NowNs();
        }
        m_queue.FeedAudio(m_queue.IsAudioEnded());
        if (m_queue.GetAudioCount() < 2)
            m_queue.WaitAudio(kRefillChunks, &m_handoff.Break());
        mode = CPassClock::Mode::Audio;
    } else {
        passStartNs = NowNs();
    }

    CPassClock clock(mode, m_dBaseTime, m_dCurrentTime.load(), passStartNs);
    if (!m_bVideoOn.load()) {
        PlayAudioOnly();
        return;
    }
    if (PaceFrames(clock, lastDurationMs) && !StopAsked())
        PreciseWait(clock.HoldMs(lastDurationMs, NowNs()));
}

// The head frame, asking the queue once more when it has none.
zav::CComPtr<IVideoSample> CTarvex5::PeekFrameWithRetry()
{
    if (zav::CComPtr<IVideoSample> spFrame = m_queue.PeekVideoFrame())
        return spFrame;
    m_queue.WaitVideo(1, &m_handoff.Break());
    return m_queue.PeekVideoFrame();
}

// The head frame, or null when no frame comes any more.
zav::CComPtr<IVideoSample> CTarvex5::HeadFrame()
{
    if (!m_queue.WaitVideo(1, &m_handoff.Break()))
        return nullptr;
    return PeekFrameWithRetry();
}

// True when the frames ran out (the last one is to be held), false when the
// pass was asked to stop.
bool CTarvex5::PaceFrames(CPassClock& clock, double& lastDurationMs)
{
    for (;;) {
        zav::CComPtr<IVideoSample> spFrame = HeadFrame();
        std::optional<FrameTimes> due;
        if (spFrame)
            due = TimesOf(spFrame);
        const FrameAction action = CPassClock::DecideFrame(m_dCurrentTime.load(), due);
        if (action.kind == FrameAction::Kind::Hold)
            return true;
        if (action.kind == FrameAction::Kind::Skip) {
            spFrame.Release();
            if (!m_queue.SkipVideo(action.skipMs, &m_handoff.Break()))
                return false;
            if (!m_queue.WaitVideo(1, &m_handoff.Break()))
                return true;
            spFrame = PeekFrameWithRetry();
            if (!spFrame)
                return true;
            due = TimesOf(spFrame);
        }

        // The costly work before the wait; the view is held from preparing
        // to presenting, so both reach the same one.
        zav::CRefPtr<CVideoView> view = CurrentView();
        if (view)
            view->SendData(spFrame, false);
        lastDurationMs = due->durationMs;
        spFrame.Release();
        m_queue.PopVideoFrame();

        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        const std::optional<double> audioMs =
            clock.GetMode() == CPassClock::Mode::Audio ? UpdateClockFromAudio() : std::nullopt;
        const CPassClock::Due wait = clock.BeforeWait(due->startMs, audioMs, NowNs());
        if (wait.positionMs)
            m_dCurrentTime.store(*wait.positionMs);
        PreciseWait(wait.delayMs);
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL);

        if (view)
            view->RedrawData(true);
        const std::int64_t presentNs = NowNs();
        const std::optional<double> audioAfterMs = clock.AsksAudioAfterPresent() ? UpdateClockFromAudio() : std::nullopt;
        m_dCurrentTime.store(clock.AfterPresent(audioAfterMs, presentNs));
        if (StopAsked())
            return false;
    }
}

// Follows the player's position until it stops, or until its sound has
// played out (a player may never report that it stopped).
void CTarvex5::PlayAudioOnly()
{
    while (const std::optional<double> positionMs = UpdateClockFromAudio()) {
        m_dCurrentTime.store(*positionMs);
        ::Sleep(kAudioPollMs);
        if (StopAsked())
            return;
    }
}

// The audio clock: the player's position plus the base, or nothing when the
// player is not playing or its sound has played out.
std::optional<double> CTarvex5::UpdateClockFromAudio()
{
    IQuenda5* pPlayer = m_spAudioPlayer;
    if (!pPlayer || !IsPlaying(pPlayer))
        return std::nullopt;
    double positionMs = 0.0;
    pPlayer->GetPosition(&positionMs);
    if (!IsPlaying(pPlayer))
        return std::nullopt;
    if (CPassClock::IsStill(positionMs, m_dLastAudioPos)) {
        LONGLONG submitted = 0;
        LONGLONG completed = 0;
        pPlayer->GetSubmittedCount(&submitted);
        pPlayer->GetCompletedCount(&completed);
        if (CPassClock::IsPlayedOut(submitted, completed, m_queue.IsAudioEnded(), m_queue.GetAudioCount()))
            return std::nullopt;
    }
    m_dLastAudioPos = positionMs;
    return positionMs + m_dBaseTime;
}

void CTarvex5::PreciseWait(double ms)
{
    const std::int64_t startNs = NowNs();
    for (CWaitStep step = CWaitStep::Next(ms); step.kind != CWaitStep::Kind::Done;
         step = CWaitStep::Next(ms - CPassClock::ElapsedMs(startNs, NowNs()))) {
        LARGE_INTEGER dueTime;
        dueTime.QuadPart = step.TimerDueTime();
        if (step.kind == CWaitStep::Kind::Fine && m_hWaitTimer &&
            ::SetWaitableTimer(m_hWaitTimer.Get(), &dueTime, 0, nullptr, nullptr, FALSE))
            ::WaitForSingleObject(m_hWaitTimer.Get(), INFINITE);
        else
            ::Sleep(step.SleepMs());
        if (StopAsked())
            return;
    }
}

// The end of the media moves the position to 0.0 with the state; a pass
// ended by a request leaves the position where it was, to the asker, who
// restores its own (a host reading it meanwhile sees no 0.0 in between). A
// pass whose run a stop has ended changes neither (the stop gave up waiting
// for it).
void CTarvex5::EndPass()
{
    if (IQuenda5* pPlayer = m_spAudioPlayer)
        pPlayer->Stop();
    const bool byRequest = StopAsked();
    CHold hold(m_handoff.Lock());
    const bool current = m_handoff.PassRunIsCurrent(hold);
    if (current && !byRequest)
        m_dCurrentTime.store(0.0);
    m_handoff.EndPass(hold);
    if (!current)
        return;
    // A code that cannot be queued is dropped: the state is already set.
    zav::CatchQuietly([&] { PostEvent(kDispOnChangeState); });
    if (!byRequest)
        zav::CatchQuietly([&] { PostEvent(kDispOnEndPlay); });
}
