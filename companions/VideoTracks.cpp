#include "companions/VideoTracks.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

#include "companions/PlaneLayout.h"
#include "companions/TestPattern.h"

namespace {

// Whole frames starting before the end; a little slack keeps a duration of
// exactly n frames at n.
int64_t FramesIn(double durationMs, double fps)
{
    return static_cast<int64_t>(std::ceil(durationMs * fps / 1000.0 - 1e-6));
}

// The picture aspect of a picture with this pixel aspect, reduced; 0:0 when
// the pixel aspect is open or the ratio does not fit.
void PictureAspect(int64_t width, int64_t height, int64_t num, int64_t den, int& x, int& y)
{
    x = y = 0;
    if (num == 0 || den == 0)
        return;
    int64_t ax = width * num;
    int64_t ay = height * den;
    const int64_t g = std::gcd(ax, ay);
    ax /= g;
    ay /= g;
    if (ax <= INT_MAX && ay <= INT_MAX) {
        x = static_cast<int>(ax);
        y = static_cast<int>(ay);
    }
}

} // namespace

CPatternTrack::CPatternTrack(int width, int height, double fps, double durationMs)
{
    m_format.width = width;
    m_format.height = height;
    m_format.fps = fps;
    m_nFrames = FramesIn(durationMs, fps);
}

void CPatternTrack::Fill(int64_t index, uint8_t* pixels) const
{
    const PlaneLayout l = Yuv420Layout(m_format.width, m_format.height);
    DrawPatternFrame(index, m_format.width, m_format.height, pixels, l.pitch[0], pixels + l.offset[1],
                     pixels + l.offset[2], l.pitch[1]);
}

CY4mTrack::CY4mTrack(std::shared_ptr<const CMappedFile> file, Y4mStream stream)
    : m_file(std::move(file)), m_stream(std::move(stream))
{
    m_format.width = m_stream.width;
    m_format.height = m_stream.height;
    m_format.fps = static_cast<double>(m_stream.rateNum) / m_stream.rateDen;
    PictureAspect(m_stream.width, m_stream.height, m_stream.aspectNum, m_stream.aspectDen, m_format.aspectX,
                  m_format.aspectY);
    m_nFrames = static_cast<int64_t>(m_stream.frameOffsets.size());
}

void CY4mTrack::Fill(int64_t index, uint8_t* pixels) const
{
    // The file's frame is exactly the packed layout.
    std::memcpy(pixels, m_file->Data() + m_stream.frameOffsets[static_cast<size_t>(index)], m_stream.frameBytes);
}
