#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <deque>
#include <memory>

#include "companions/SoundOutput.h"

// A wave-out device playing interleaved 16-bit PCM straight from the
// chunks' memory. Opened paused; the position counts the sound played since
// the last Start.
class CWaveOutput final : public CSoundOutput
{
public:
    // A device for this format, or null when none opens. The device sets
    // `done` (the caller's, auto-reset) whenever a block has played. Out of
    // memory, it throws std::bad_alloc with the device closed.
    static std::unique_ptr<CWaveOutput> Open(UINT device, int sampleRate, int channels, HANDLE done);
    ~CWaveOutput() override;

    int SampleRate() const { return m_nRate; }
    int Channels() const { return m_nChannels; }

    void Start() override;
    void Stop(CChunkReleaseList& dropped) override;
    bool Add(IUnknown* chunk, double durationMs, const BYTE* data, int bytes) override;
    size_t Collect(CChunkReleaseList& played) override;
    bool IsEmpty() const override { return m_blocks.empty(); }
    double Position() const override;
    double Queued() const override;
    DWORD WaitHint() const override { return INFINITE; }

private:
    struct Block
    {
        WAVEHDR header;
        IUnknown* chunk; // one reference; owns the memory the header points at
        double durationMs;
    };

    CWaveOutput(HWAVEOUT device, int sampleRate, int channels);
    double DeviceMs() const;
    // Takes every block back from the device; the chunks stay in m_blocks.
    void ResetDevice();

    HWAVEOUT m_hDevice;
    const int m_nRate;
    const int m_nChannels;
    std::deque<std::unique_ptr<Block>> m_blocks; // written, not yet collected
    double m_dBase = 0.0;                       // device position at the last Start
    double m_dWrittenEnd = 0.0;                 // device position at which the last block ends
};
