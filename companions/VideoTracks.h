#pragma once

#include <cstdint>
#include <memory>

#include "companions/MappedFile.h"
#include "companions/VideoFormat.h"
#include "companions/Y4mParser.h"

// The pictures of a media source: a fixed number of frames, each filled in
// YUV 4:2:0 at the layout of Yuv420Layout. Never changes once made.
class CVideoTrack
{
public:
    virtual ~CVideoTrack() = default;

    const VideoFormatInfo& Format() const { return m_format; }
    int64_t FrameCount() const { return m_nFrames; }
    double FrameDuration() const { return 1000.0 / m_format.fps; }

    // index in [0, FrameCount()); pixels holds Yuv420Layout(width, height).bytes.
    virtual void Fill(int64_t index, uint8_t* pixels) const = 0;

protected:
    VideoFormatInfo m_format;
    int64_t m_nFrames = 0;
};

// The generated pattern, every frame whose start lies before the duration.
class CPatternTrack final : public CVideoTrack
{
public:
    CPatternTrack(int width, int height, double fps, double durationMs);
    void Fill(int64_t index, uint8_t* pixels) const override;
};

// The frames of a mapped YUV4MPEG2 file.
class CY4mTrack final : public CVideoTrack
{
public:
    CY4mTrack(std::shared_ptr<const CMappedFile> file, Y4mStream stream);
    void Fill(int64_t index, uint8_t* pixels) const override;

private:
    std::shared_ptr<const CMappedFile> m_file;
    Y4mStream m_stream;
};
