#pragma once

#include <deque>

#include "companions/SoundOutput.h"
#include "com/SteadyClock.h"

// No sound: the chunks play one after the other on the steady clock while
// playing, and wait while stopped.
class CClockOutput final : public CSoundOutput
{
public:
    ~CClockOutput() override;

    void Start() override;
    void Stop(CChunkReleaseList& dropped) override;
    bool Add(IUnknown* chunk, double durationMs, const BYTE* data, int bytes) override;
    size_t Collect(CChunkReleaseList& played) override;
    bool IsEmpty() const override { return m_chunks.empty(); }
    double Position() const override;
    double Queued() const override;
    DWORD WaitHint() const override;

private:
    struct Chunk
    {
        IUnknown* object; // one reference
        double durationMs;
    };

    bool m_bPlaying = false;
    zav::CSteadyClock m_clock;       // from the last Start
    double m_dStoppedAt = 0.0;  // the position while not playing
    std::deque<Chunk> m_chunks; // not yet played
    double m_dHeadStart = 0.0;  // position at which the first chunk starts
};
