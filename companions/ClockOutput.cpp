/*
 * Plays chunks silently against a steady clock. Add queues a chunk holding one reference. Collect
 * moves into a list each chunk whose end the clock has passed, and m_dHeadStart marks where the
 * front chunk began. Stop hands all queued chunks over and freezes the position.
 */
#include "companions/ClockOutput.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLongestWaitMs = 60000.0;

} // namespace

CClockOutput::~CClockOutput()
{
    // Chunks still queued here drop the reference Add kept.
    for (const Chunk& chunk : m_chunks)
        chunk.object->Release();
}

void CClockOutput::Start()
{
    m_bPlaying = true;
    m_clock.Restart();
    // Chunks handed over while stopped play from the new start.
    m_dHeadStart = 0.0;
}

void CClockOutput::Stop(CChunkReleaseList& dropped)
{
    dropped.Reserve(m_chunks.size());
    for (const Chunk& chunk : m_chunks)
        dropped.Add(chunk.object);
    m_chunks.clear();
    if (m_bPlaying) {
        // Only a playing clock records a stop time, so a second Stop keeps the first position.
        m_dStoppedAt = m_clock.ElapsedMs();
        m_bPlaying = false;
    }
}

bool CClockOutput::Add(IUnknown* chunk, double durationMs, const BYTE*, int)
{
    Chunk entry{chunk, durationMs};
    m_chunks.push_back(entry);
    if (m_chunks.size() == 1)
        m_dHeadStart = Position(); // an empty queue starts again now
    return true;
}

size_t CClockOutput::Collect(CChunkReleaseList& played)
{
    if (!m_bPlaying)
        return 0;
    const double position = Position();
    size_t n = 0;
    // With the head at 100 ms, chunks of 40 and 30 ms and the position at 150 ms, only the first
    // has ended, so n is 1.
    for (double end = m_dHeadStart; n < m_chunks.size() && end + m_chunks[n].durationMs <= position; ++n)
        end += m_chunks[n].durationMs;
    played.Reserve(n);
    for (size_t i = 0; i < n; ++i) {
        played.Add(m_chunks.front().object);
        m_dHeadStart += m_chunks.front().durationMs;
        m_chunks.pop_front();
    }
    return n;
}

double CClockOutput::Position() const
{
    return m_bPlaying ? m_clock.ElapsedMs() : m_dStoppedAt;
}

double CClockOutput::Queued() const
{
    double queued = 0.0;
    for (const Chunk& chunk : m_chunks)
        queued += chunk.durationMs;
    if (m_bPlaying && !m_chunks.empty())
        queued -= std::max(0.0, Position() - m_dHeadStart);
    return std::max(0.0, queued);
}

DWORD CClockOutput::WaitHint() const
{
    if (!m_bPlaying || m_chunks.empty())
        return INFINITE;
    const double left = m_dHeadStart + m_chunks.front().durationMs - Position();
    // With 12.3 ms left the wait is 13 ms; it is at least 1 ms and at most a minute.
    return static_cast<DWORD>(std::clamp(std::ceil(left), 1.0, kLongestWaitMs));
}
