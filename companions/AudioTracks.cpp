/*
 * Three sound sources sit behind CAudioTrack: a generated tone, samples copied straight from a
 * mapped WAV file, and a converter that resamples another track and maps its channels. Each
 * constructor sets rate, channels and frame count. Fill writes the asked frames interleaved; the
 * converter fetches the source range it needs in one call.
 */
#include "companions/AudioTracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "companions/TestPattern.h"

CToneTrack::CToneTrack(int sampleRate, int channels, double durationMs)
{
    m_nRate = sampleRate;
    m_nChannels = channels;
    // Rounded to whole frames: 1500 ms at 44,100 Hz gives 66,150 frames.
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
    // Two bytes per sample: 1,764,000 data bytes in stereo give 441,000 frames.
    m_nFrames = static_cast<int64_t>(stream.dataBytes / (static_cast<size_t>(stream.channels) * 2));
}

void CWavTrack::Fill(int64_t first, int32_t count, int16_t* out) const
{
    // Little-endian samples, as in memory here.
    const size_t frame = static_cast<size_t>(m_nChannels) * 2;
    // Frame first starts first * frame bytes past the data offset; count frames are copied with no
    // conversion.
    std::memcpy(out, m_file->Data() + m_stream.dataOffset + static_cast<size_t>(first) * frame,
                static_cast<size_t>(count) * frame);
}

CConvertedTrack::CConvertedTrack(std::shared_ptr<const CAudioTrack> source, int sampleRate, int channels)
    : m_source(std::move(source))
{
    m_nRate = sampleRate;
    m_nChannels = channels;
    // Frames scale with the rate, truncated: 44,100 frames at 44,100 Hz become 48,000 at 48,000
    // Hz.
    m_nFrames = static_cast<int64_t>(static_cast<double>(m_source->FrameCount()) * sampleRate / m_source->SampleRate());
}

int32_t CConvertedTrack::SourceSample(const int16_t* frame, int channel) const
{
    const int sourceChannels = m_source->Channels();
    // Mono output averages all source channels. Otherwise output channel c reads source channel c,
    // or the last source channel when c lies past it, so a mono source fills every output channel.
    if (m_nChannels == 1 && sourceChannels > 1) {
        int32_t sum = 0;
        for (int c = 0; c < sourceChannels; ++c)
            sum += frame[c];
        return sum / sourceChannels;
    }
    return frame[std::min(channel, sourceChannels - 1)];
}

void CConvertedTrack::Fill(int64_t first, int32_t count, int16_t* out) const
{
    // The source frames the output range lies between, and one more for the
    // interpolation, as far as the source goes.
    const double step = static_cast<double>(m_source->SampleRate()) / m_nRate;
    const int64_t last = m_source->FrameCount() - 1;
    // With step 0.5 (24 kHz to 48 kHz), output frames 10 to 19 need source frames 5 to 10.
    const int64_t from = std::min(last, static_cast<int64_t>(static_cast<double>(first) * step));
    const int64_t to = std::min(last, static_cast<int64_t>(static_cast<double>(first + count - 1) * step) + 1);
    const int sourceChannels = m_source->Channels();
    std::vector<int16_t> source(static_cast<size_t>(to - from + 1) * sourceChannels);
    m_source->Fill(from, static_cast<int32_t>(to - from + 1), source.data());

    for (int32_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(first + i) * step;
        const int64_t i0 = std::min(last, static_cast<int64_t>(x));
        const int64_t i1 = std::min(last, i0 + 1);
        const double t = x - static_cast<double>(i0);
        const int16_t* f0 = source.data() + (i0 - from) * sourceChannels;
        const int16_t* f1 = source.data() + (i1 - from) * sourceChannels;
        for (int c = 0; c < m_nChannels; ++c) {
            // t is the fraction between the two source frames; the result is rounded and clamped
            // to the 16-bit range.
            const double v = SourceSample(f0, c) + (SourceSample(f1, c) - SourceSample(f0, c)) * t;
            *out++ = static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
        }
    }
}
