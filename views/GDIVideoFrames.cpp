// The frame path of the RGB view: re-open on a new frame size, transform,
// load (hold, copy or scale), bring into the offscreen surface, present.
#include "views/GDIVideo.h"

#include <cstring>

#include "imaging/PlaneCopy.h"
#include "imaging/ResizeCache.h"
#include "resources/InterfaceCodes.h"
#include "views/TimeCritical.h"

namespace {

constexpr uint32_t kResizeLinear = 2;

// Plane 0 of an RGB32 picture, or null when it has none or its rows are
// closer together than a row of width pixels (reading it would run past
// the picture).
BYTE* PictureRows(IVideoSample* picture, int width, int* pitch)
{
    BYTE* rows = nullptr;
    *pitch = 0;
    picture->GetPlane(0, &rows);
    picture->GetPitch(0, pitch);
    if (!rows || static_cast<int64_t>(*pitch) < int64_t{width} * 4)
        return nullptr;
    return rows;
}

} // namespace

BOOL CGDIVideo::SendData(IUnknown* pSample, bool present)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive || !IsValid())
        return FALSE;
    m_spCurrentSample.Release();
    if (pSample) {
        ReopenOnNewSize(pSample);
        // A transform that refused the new size still makes pictures of the
        // old one: the frame is left out. After any other failed re-open
        // the transform took the size, so the frame is kept as the current
        // picture; the closed view draws nothing.
        if (m_bOutputFormatRefused)
            return FALSE;
        if (m_spTransform) {
            m_spTransform->SendCommand(kCmdProcessSample, pSample, &m_spCurrentSample);
            m_currentShape = ShapeOf(m_spCurrentSample, m_bBottomUp);
        }
    }
    DrawFrame(m_spCurrentSample, present);
    return TRUE;
}

void CGDIVideo::ReopenOnNewSize(IUnknown* frame)
{
    zav::CComPtr<IVideoSample> sample;
    sample.QueryFrom(frame, IID_IVideoSample);
    if (!sample)
        return;
    zav::CComPtr<IUnknown> reported;
    sample->SendCommand(kCmdGetFormat, nullptr, &reported);
    zav::CComPtr<IVideoFormat> format;
    format.QueryFrom(reported, IID_IVideoFormat);
    if (!format)
        return;
    int width = m_nSrcWidth;
    int height = m_nSrcHeight;
    format->GetWidth(&width);
    format->GetHeight(&height);
    if (width == m_nSrcWidth && height == m_nSrcHeight)
        return;
    zav::CComPtr<IUnknown> own;
    sample->GetVideoFormat(&own);
    Close(FALSE);
    SetVideoFormat(own);
    Open();
}

BOOL CGDIVideo::RedrawData(bool prepared)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive || !IsValid())
        return FALSE;
    if (prepared) {
        // The due-time present: one blit of what SendData prepared, to the
        // rectangle computed then.
        if (m_screen.Primary() && m_screen.Offscreen())
            m_screen.Blit(m_rcDst, m_rcSrc, m_bStagedBlit ? DDBLT_ASYNC : 0);
    } else {
        DrawFrame(nullptr, true);
    }
    return TRUE;
}

void CGDIVideo::OnPaint()
{
    zav::CAutoLock hold(m_cs);
    if (PaintBackground() && m_bActive)
        DrawFrame(m_spCurrentSample, true);
}

void CGDIVideo::DrawFrame(IUnknown* picture, bool present)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive)
        return;
    CTimeCriticalScope priority;
    if (picture)
        LoadSample(picture, m_currentShape);
    BlitFrame(present);
}

void CGDIVideo::LoadSample(IUnknown* picture, const PictureShape& shape)
{
    if (zav::CComPtr<IVideoSample> sample = TakePictureToLoad(picture))
        m_bDstImageHolds = LoadPicture(sample, shape);
}

bool CGDIVideo::LoadPicture(IVideoSample* picture, const PictureShape& shape)
{
    CFrameImage* image = m_pDstImage.get();
    if (!image || !shape.Readable())
        return false;
    if (HeldByReference(shape)) {
        image->HoldSample(picture, shape);
        return true;
    }
    image->HoldPixels(shape.bottomUp);
    if (!EnsureDisplayPixels())
        return false;
    CImageLock lock(image, DDLOCK_WRITEONLY);
    if (!lock.Bits())
        return false;
    BYTE* dst = lock.Bits();
    ptrdiff_t dstPitch = lock.Pitch();
    // A surface always holds its picture top-down: bottom-up rows are
    // written from its last row upward.
    if (shape.bottomUp && image->Surface()) {
        dst += (m_nDstHeight - 1) * dstPitch;
        dstPitch = -dstPitch;
        image->HoldPixels(false);
    }
    int srcPitch = 0;
    const BYTE* src = PictureRows(picture, shape.size.width, &srcPitch);
    if (!src)
        return false;
    if (shape.SizeIs(m_nDstWidth, m_nDstHeight)) {
        imaging::CopyPlane(src, srcPitch, dst, static_cast<int32_t>(dstPitch), m_nDstWidth * 4, m_nDstHeight);
        return true;
    }
    return imaging::ResizeRGB32(nullptr, src, srcPitch, shape.size, dst, static_cast<int32_t>(dstPitch),
                                {m_nDstWidth, m_nDstHeight}, kResizeLinear);
}

bool CGDIVideo::BlitFrame(bool present)
{
    CFrameImage* image = m_pDstImage.get();
    IDirectDrawSurface* offscreen = m_screen.Offscreen();
    if (!image || !offscreen || !m_screen.Primary())
        return false;
    UpdateRects(m_nDstWidth, m_nDstHeight);
    // The source is picked by what the image holds, whatever form the
    // surfaces were built for.
    if (IDirectDrawSurface* staged = image->Surface()) {
        offscreen->Blt(&m_rcSrc, staged, &m_rcSrc, DDBLT_ASYNC, nullptr);
        if (present)
            m_screen.Blit(m_rcDst, m_rcSrc, DDBLT_ASYNC);
        return true;
    }
    LONG pitch = 0;
    BYTE* bits = m_screen.LockOffscreenRestoring(&pitch);
    if (!bits)
        return false;
    CopyToOffscreen(bits, pitch);
    offscreen->Unlock(bits);
    if (present)
        m_screen.Blit(m_rcDst, m_rcSrc, m_bPreferVideoMemory ? DDBLT_ASYNC : 0);
    return true;
}

void CGDIVideo::CopyToOffscreen(BYTE* dst, LONG dstPitch)
{
    CFrameImage* image = m_pDstImage.get();
    // A picture is held only when it is read at the display size.
    IVideoSample* held = image->SampleShape().SizeIs(m_nDstWidth, m_nDstHeight) ? image->Sample() : nullptr;
    CImageLock lock(held || !image->RgbReady() ? nullptr : image, DDLOCK_READONLY);
    int srcPitch = lock.Pitch();
    const BYTE* src = held ? PictureRows(held, m_nDstWidth, &srcPitch) : lock.Bits();
    if (!src) {
        // Nothing to show: black, not whatever the surface held.
        for (int row = 0; row < m_nDstHeight; ++row)
            std::memset(dst + static_cast<ptrdiff_t>(row) * dstPitch, 0, static_cast<size_t>(m_nDstWidth) * 4);
        return;
    }
    if (image->BottomUp()) {
        src += static_cast<ptrdiff_t>(m_nDstHeight - 1) * srcPitch;
        srcPitch = -srcPitch;
    }
    imaging::CopyPlane(src, srcPitch, dst, dstPitch, m_nDstWidth * 4, m_nDstHeight);
}
