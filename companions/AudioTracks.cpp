#include "companions/AudioTracks.h"

#include <cmath>
#include <cstring>

#include "TestPattern.h"

CToneTrack::CToneTrack(int sampleRate, int channels, double durationMs)
{
    m_nRate = sampleRate;
    m_nChannels = channels;
    m_nFrames = std::llround(durationMs * sampleRate / 1000.0);
}

void CToneTrack::Fill(int64_t first, int32_t count, int16_t* out) const
{
    RenderTone(first, count, m_nRate, m_nChannels, out);
}

CWavTrack::CWavTrack(std::shared_ptr<const CMappedFile> file, const WavStream& stream)
    : m_file(std::move(file)), m_stream(stream)
{
    m_nRate = stream.sampleRate;
    m_nChannels = stream.channels;
    m_nFrames = static_cast<int64_t>(stream.dataBytes / (static_cast<size_t>(stream.channels) * 2));
}

void CWavTrack::Fill(int64_t first, int32_t count, int16_t* out) const
{
    // Little-endian samples, as in memory here.
    const size_t frame = static_cast<size_t>(m_nChannels) * 2;
    std::memcpy(out, m_file->Data() + m_stream.dataOffset + static_cast<size_t>(first) * frame,
                static_cast<size_t>(count) * frame);
}
