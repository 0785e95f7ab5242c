#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

// A frame's times on the media's time line.
struct FrameTimes
{
    double startMs = 0.0;
    double durationMs = 0.0;
};

// What the pass does with the head of the queue at a clock reading.
struct FrameAction
{
    enum class Kind { Hold, Skip, Show };
    Kind kind;
    double skipMs = 0.0; // Skip: how far past the head's start the queue moves
};

// The clock of one playback pass as plain arithmetic: the pass reads the
// steady clock (nanoseconds) and the audio player and hands the readings in,
// so every rule here runs in a test without threads, sleeps or a player.
// Positions, start times, durations and delays are milliseconds.
class CPassClock
{
public:
    enum class Mode { Audio, Steady };

    // The pass began (its sound started, or it waited for sound that did not
    // come) at passStartNs; positionMs is the position then.
    CPassClock(Mode mode, double baseMs, double positionMs, std::int64_t passStartNs)
        : m_mode(mode), m_baseMs(baseMs), m_referenceMs(positionMs), m_passStartNs(passStartNs),
          m_lastPresentNs(passStartNs)
    {
    }

    Mode GetMode() const { return m_mode; }

    // A frame is late when the clock is three or more of its durations past
    // its start; a comparison with a NaN is never late.
    static bool IsLate(double clockMs, double startMs, double durationMs)
    {
        return clockMs - startMs >= 3.0 * durationMs;
    }

    // No frame to come: the last one shown is held. A late head is skipped
    // up to the clock; any other head is shown when due.
    static FrameAction DecideFrame(double clockMs, const std::optional<FrameTimes>& head)
    {
        if (!head)
            return {FrameAction::Kind::Hold};
        if (IsLate(clockMs, head->startMs, head->durationMs))
            return {FrameAction::Kind::Skip, clockMs - head->startMs};
        return {FrameAction::Kind::Show};
    }

    // The sound has played out when the player's position stands still above
    // zero, everything handed to it was completed, the source has no more
    // audio and nothing is left queued for it. A position that stands still
    // while more sound is to come holds the clock there.
    static bool IsStill(double positionMs, double lastPositionMs)
    {
        return positionMs > 0.0 && std::fabs(positionMs - lastPositionMs) < 0.01;
    }
    static bool IsPlayedOut(long long submitted, long long completed, bool audioEnded, int queuedChunks)
    {
        return submitted == completed && audioEnded && queuedChunks == 0;
    }

    struct Due
    {
        double delayMs;
        // The position to show while waiting, when this reading sets one.
        std::optional<double> positionMs;
    };

    // Before the wait for a frame due at dueMs. audioMs is the audio clock's
    // position (player position plus base) when it answered; without it an
    // audio pass goes on from the last present by the steady time since.
    Due BeforeWait(double dueMs, std::optional<double> audioMs, std::int64_t nowNs)
    {
        if (m_mode == Mode::Steady) {
            const double positionMs = SteadyPosition(nowNs);
            return {dueMs - positionMs, positionMs};
        }
        m_bAudioFailed = !audioMs;
        if (audioMs)
            return {dueMs - *audioMs, *audioMs};
        return {dueMs - m_referenceMs - ElapsedMs(m_lastPresentNs, nowNs), std::nullopt};
    }

    // Whether the present needs the audio clock asked again: not when it
    // already failed for this frame.
    bool AsksAudioAfterPresent() const { return m_mode == Mode::Audio && !m_bAudioFailed; }

    // After the frame was presented at presentNs: the position, which is also
    // the reference for the next extrapolation. audioMs as for BeforeWait.
    double AfterPresent(std::optional<double> audioMs, std::int64_t presentNs)
    {
        if (m_mode == Mode::Steady)
            m_referenceMs = SteadyPosition(presentNs);
        else if (m_bAudioFailed || !audioMs)
            m_referenceMs += ElapsedMs(m_lastPresentNs, presentNs);
        else
            m_referenceMs = *audioMs;
        m_lastPresentNs = presentNs;
        return m_referenceMs;
    }

    // How much longer the last frame stays on screen at nowNs.
    double HoldMs(double lastDurationMs, std::int64_t nowNs) const
    {
        return lastDurationMs - ElapsedMs(m_lastPresentNs, nowNs);
    }

    static double ElapsedMs(std::int64_t fromNs, std::int64_t toNs)
    {
        return static_cast<double>(toNs - fromNs) / 1000000.0;
    }

private:
    double SteadyPosition(std::int64_t nowNs) const { return m_baseMs + ElapsedMs(m_passStartNs, nowNs); }

    const Mode m_mode;
    const double m_baseMs;
    double m_referenceMs;               // audio: the position at the last present
    const std::int64_t m_passStartNs;
    std::int64_t m_lastPresentNs;
    bool m_bAudioFailed = false;        // for the frame in hand
};
