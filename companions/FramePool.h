#pragma once

#include <array>
#include <cstddef>

#include "com/ComPtr.h"
#include "com/Lock.h"
#include "com/ModuleLock.h"
#include "com/RefCounted.h"
#include "companions/VideoFormat.h"

class CVideoFrame;

// The pictures of one transform, kept from frame to frame. A frame handed
// out goes back at its last Release, on whichever thread makes it, and is
// handed out again for a later picture in the same format; until then its
// pixels stay as they are, so a holder may keep reading them. A frame out
// holds a reference to the pool, so one that outlives its transform still
// has a pool to go back to; once the pool is closed, frames that come back
// are freed.
class CFramePool final : private zav::CModuleLock, public zav::CRefCounted
{
public:
    // Throws the HRESULT of a lock that cannot be made.
    CFramePool() = default;

    // Frames from now on are in this format; those kept for another go.
    void SetFormat(const VideoFormatInfo& format);
    // A frame in the format with one reference and these times, for the
    // caller to fill before handing it out; its pixels are what an earlier
    // picture left. Null when the format object cannot be made; throws
    // bad_alloc when memory runs out.
    CVideoFrame* Take(double startMs, double durationMs);
    // Frees the frames kept; those out are freed as they come back.
    void Close();

private:
    friend class CVideoFrame;
    ~CFramePool() override;
    // A frame's last Release: the frame is kept for a later Take or freed.
    void Return(CVideoFrame* frame);
    // A new frame with no reference.
    static CVideoFrame* MakeFrame(const VideoFormatInfo& format, zav::CComPtr<IUnknown>&& formatObject);
    // A view holds one or two pictures at a time, a host that asks for them
    // one more: more frames than that coming back at once are freed.
    static constexpr size_t kKeptFrames = 3;
    using Kept = std::array<CVideoFrame*, kKeptFrames>;
    // Frees the frames kept, after taking them under the lock.
    static void Free(const Kept& frames, size_t count);

    zav::CCriticalSection m_cs;
    // Under m_cs.
    VideoFormatInfo m_format;
    bool m_bOpen = true;
    Kept m_kept{};
    size_t m_nKept = 0;
};
