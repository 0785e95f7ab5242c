/*
 * Keeps a log of frames under one critical section, keyed by start time in microseconds. FrameRead
 * adds frames, and FramePrepared records which frame is about to be drawn. PictureShown marks that
 * frame as shown and stores its lateness against the audio player's position or the steady clock.
 * Summarise then counts the frames and collects the shown ones in start-time order.
 */
#include "tools/zavplay/Presentations.h"

#include <cmath>

CPresentations::CPresentations()
{
    ::InitializeCriticalSection(&m_cs);
    ::QueryPerformanceFrequency(&m_frequency);
}

CPresentations::~CPresentations()
{
    if (m_pPlayer)
        m_pPlayer->Release();
    ::DeleteCriticalSection(&m_cs);
}

// The AddRef happens before the lock and the Release after it, keeping the player's own code out
// of the critical section; passing null drops the audio clock.
void CPresentations::UseAudioClock(IQuenda5* player)
{
    if (player)
        player->AddRef();
    ::EnterCriticalSection(&m_cs);
    IQuenda5* old = m_pPlayer;
    m_pPlayer = player;
    ::LeaveCriticalSection(&m_cs);
    if (old)
        old->Release();
}

void CPresentations::OnPrepare(void (*callback)(void*), void* context)
{
    m_onPrepare = callback;
    m_onPrepareContext = context;
}

double CPresentations::NowMs() const
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(m_frequency.QuadPart);
}

void CPresentations::FrameRead(double startMs)
{
    ::EnterCriticalSection(&m_cs);
    // try_emplace keeps the first entry for a start time, so a frame read again, for example after
    // a seek, keeps its shown flag and offset.
    m_frames.try_emplace(Key(startMs), Frame{startMs});
    ::LeaveCriticalSection(&m_cs);
}

void CPresentations::FramePrepared(double startMs)
{
    // The callback runs outside the lock, before the prepared key is recorded.
    if (m_onPrepare)
        m_onPrepare(m_onPrepareContext);
    ::EnterCriticalSection(&m_cs);
    m_prepared = Key(startMs);
    ::LeaveCriticalSection(&m_cs);
}

void CPresentations::PictureShown()
{
    // The time is taken before waiting for the lock, so any wait does not add to the offset.
    const double wallMs = NowMs();
    ::EnterCriticalSection(&m_cs);
    const auto it = m_frames.find(m_prepared);
    // Only the first picture after a preparation counts. Later blits of the same frame, or blits
    // with nothing prepared (key -1), change nothing.
    if (it != m_frames.end() && !it->second.shown) {
        Frame& frame = it->second;
        frame.shown = true;
        if (m_pPlayer) {
            double positionMs = 0.0;
            VARIANT_BOOL playing = VARIANT_FALSE;
            m_pPlayer->GetPosition(&positionMs);
            m_pPlayer->IsPlaying(&playing);
            // With the audio clock, the offset is position minus start: a frame starting at 1000
            // ms shown at position 1012 ms gets +12; while the player is not playing, the offset
            // is NaN.
            frame.offsetMs = playing ? positionMs - frame.startMs : std::nan("");
        } else {
            if (!m_haveFirst) {
                m_haveFirst = true;
                m_firstWallMs = wallMs;
                m_firstStartMs = frame.startMs;
            }
            // On the steady clock the first shown picture defines time zero, so its offset is 0. A
            // frame starting 400 ms after that one, shown 405 ms later on the wall clock, gets +5.
            frame.offsetMs = wallMs - (m_firstWallMs + frame.startMs - m_firstStartMs);
        }
    }
    ::LeaveCriticalSection(&m_cs);
}

CPresentations::Summary CPresentations::Summarise()
{
    Summary summary;
    ::EnterCriticalSection(&m_cs);
    summary.audioClock = m_pPlayer != nullptr;
    summary.read = static_cast<int>(m_frames.size());
    double firstShown = 0.0, lastShown = -1.0;
    for (const auto& [key, frame] : m_frames) {
        if (!frame.shown)
            continue;
        // The map is ordered by key, so firstShown and lastShown end up as the smallest and
        // largest shown start times.
        if (summary.presented++ == 0)
            firstShown = frame.startMs;
        lastShown = frame.startMs;
        summary.offsetsMs.push_back(frame.offsetMs);
        summary.startsMs.push_back(frame.startMs);
    }
    // Only unshown frames strictly between those times count as skipped; with nothing shown,
    // lastShown is -1, so none count.
    for (const auto& [key, frame] : m_frames)
        if (!frame.shown && frame.startMs > firstShown && frame.startMs < lastShown)
            ++summary.skipped;
    ::LeaveCriticalSection(&m_cs);
    return summary;
}
