#pragma once

#include <cstdint>
#include <memory>

#include "companions/MappedFile.h"
#include "companions/WavParser.h"

// The sound of a media source: interleaved 16-bit samples at a fixed rate.
// Never changes once made.
class CAudioTrack
{
public:
    virtual ~CAudioTrack() = default;

    int SampleRate() const { return m_nRate; }
    int Channels() const { return m_nChannels; }
    int64_t FrameCount() const { return m_nFrames; } // sample frames

    // Sample frames [first, first + count), within the track.
    virtual void Fill(int64_t first, int32_t count, int16_t* out) const = 0;

protected:
    int m_nRate = 0;
    int m_nChannels = 0;
    int64_t m_nFrames = 0;
};

class CToneTrack final : public CAudioTrack
{
public:
    CToneTrack(int sampleRate, int channels, double durationMs);
    void Fill(int64_t first, int32_t count, int16_t* out) const override;
};

// Another track's sound at another rate (linear interpolation) and channel
// count (one channel spread to all, all mixed into one, or the first ones
// kept and the last repeated).
class CConvertedTrack final : public CAudioTrack
{
public:
    CConvertedTrack(std::shared_ptr<const CAudioTrack> source, int sampleRate, int channels);
    void Fill(int64_t first, int32_t count, int16_t* out) const override;

private:
    int32_t SourceSample(const int16_t* frame, int channel) const;

    std::shared_ptr<const CAudioTrack> m_source;
};

class CWavTrack final : public CAudioTrack
{
public:
    CWavTrack(std::shared_ptr<const CMappedFile> file, const WavStream& stream);
    void Fill(int64_t first, int32_t count, int16_t* out) const override;

private:
    std::shared_ptr<const CMappedFile> m_file;
    WavStream m_stream;
};
