#include "companions/FramePool.h"

#include <utility>
#include <vector>

#include "companions/VideoFrame.h"

namespace {

// A frame's format object goes out again with its next picture only when
// the frame is its one holder and it still describes the format: a host
// may keep the object of a picture it let go, and may change it, before or
// after. The count is our own object's, so the probe is exact: with the
// frame back in the pool, nobody else can take a reference meanwhile.
bool FormatStillHolds(IUnknown* formatObject, const VideoFormatInfo& format)
{
    formatObject->AddRef();
    if (formatObject->Release() != 1)
        return false;
    VideoFormatInfo seen;
    return CVideoFormat::Read(formatObject, seen) && seen == format;
}

} // namespace

CVideoFrame* CFramePool::MakeFrame(const VideoFormatInfo& format, zav::CComPtr<IUnknown>&& formatObject)
{
    std::vector<uint8_t> pixels(LayoutFor(format.pixelFormat, format.width, format.height).bytes +
                                kPictureAlignment - 1);
    return new CVideoFrame(format, std::move(pixels), std::move(formatObject));
}

CFramePool::~CFramePool() { Free(m_kept, m_nKept); }

void CFramePool::Free(const Kept& frames, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        delete frames[i];
}

void CFramePool::SetFormat(const VideoFormatInfo& format)
{
    Kept stale;
    size_t count = 0;
    {
        zav::CAutoLock lock(m_cs);
        if (format == m_format)
            return;
        m_format = format;
        stale = m_kept;
        count = std::exchange(m_nKept, 0);
    }
    Free(stale, count);
}

void CFramePool::Close()
{
    Kept kept;
    size_t count = 0;
    {
        zav::CAutoLock lock(m_cs);
        m_bOpen = false;
        kept = m_kept;
        count = std::exchange(m_nKept, 0);
    }
    Free(kept, count);
}

CVideoFrame* CFramePool::Take(double startMs, double durationMs)
{
    CVideoFrame* frame = nullptr;
    VideoFormatInfo format;
    {
        zav::CAutoLock lock(m_cs);
        format = m_format;
        if (m_nKept > 0)
            frame = m_kept[--m_nKept];
    }
    if (!frame || !FormatStillHolds(frame->m_spFormat, format)) {
        zav::CComPtr<IUnknown> formatObject;
        if (FAILED(CVideoFormat::Create(format, &formatObject))) {
            delete frame;
            return nullptr;
        }
        if (frame)
            frame->m_spFormat = std::move(formatObject);
        else
            frame = MakeFrame(format, std::move(formatObject));
    }
    frame->m_cRef = 1;
    AddRef();
    frame->m_spPool = zav::CRefPtr<CFramePool>(this);
    frame->m_dStart.store(startMs);
    frame->m_dDuration.store(durationMs);
    return frame;
}

void CFramePool::Return(CVideoFrame* frame)
{
    {
        zav::CAutoLock lock(m_cs);
        if (m_bOpen && m_nKept < kKeptFrames && frame->m_format == m_format) {
            m_kept[m_nKept++] = frame;
            return;
        }
    }
    delete frame;
}
