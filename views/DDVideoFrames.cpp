// The frame path of the YUV view: transform, load (scale), convert into
// the offscreen surface, present.
#include "views/DDVideo.h"

#include "imaging/ColorConvert.h"
#include "resources/InterfaceCodes.h"
#include "views/TimeCritical.h"
#include "views/YuvScale.h"

BOOL CDDVideo::SendData(IUnknown* pSample, bool present)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive || !IsValid())
        return FALSE;
    m_spCurrentSample.Release();
    if (pSample && m_spTransform) {
        m_spTransform->SendCommand(kCmdProcessSample, pSample, &m_spCurrentSample);
        m_currentShape = ShapeOf(m_spCurrentSample, false);
    }
    DrawFrame(m_spCurrentSample, present);
    return TRUE;
}

BOOL CDDVideo::RedrawData(bool prepared)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive || !IsValid())
        return FALSE;
    if (prepared) {
        // The due-time present: one blit of what SendData prepared, to the
        // rectangle computed then.
        if (m_pDstImage)
            Present();
    } else {
        CTimeCriticalScope priority;
        BlitFrame(true);
    }
    return TRUE;
}

void CDDVideo::OnPaint()
{
    zav::CAutoLock hold(m_cs);
    if (!PaintBackground() || !m_bActive)
        return;
    // Borrowed, not referenced: the lock keeps SendData from replacing it.
    if (IUnknown* sample = m_spCurrentSample)
        LoadSample(sample, m_currentShape);
    CTimeCriticalScope priority;
    BlitFrame(true);
}

void CDDVideo::DrawFrame(IUnknown* picture, bool present)
{
    if (!m_bActive)
        return;
    if (picture)
        LoadSample(picture, m_currentShape);
    if (present) {
        CTimeCriticalScope priority;
        BlitFrame(true);
    } else {
        BlitFrame(false);
    }
}

void CDDVideo::LoadSample(IUnknown* picture, const PictureShape& shape)
{
    const zav::CComPtr<IVideoSample> sample = TakePictureToLoad(picture);
    if (!sample)
        return;
    YuvPlanes src;
    for (int p = 0; p < 3; ++p) {
        sample->GetPlane(p, &src.plane[p]);
        sample->GetPitch(p, &src.pitch[p]);
    }
    m_bDstImageHolds = shape.Readable() && src.Fit(shape.size.width) &&
                       ScaleYuv420(src, shape.size, m_pDstImage->Planes(), {m_nDstWidth, m_nDstHeight}, m_scaleCaches);
    // A picture scaled in part (a source too small for its chroma) would
    // show new luma over the last frame's colours, and one of no known size
    // or whose rows are too short for it is not read at all: show black
    // instead.
    if (!m_bDstImageHolds)
        m_pDstImage->ClearYUV();
}

bool CDDVideo::BlitFrame(bool present)
{
    IDirectDrawSurface* offscreen = m_screen.Offscreen();
    if (!m_pDstImage || !offscreen || !m_screen.Primary())
        return false;
    UpdateRects(m_nDstWidth, m_nDstHeight);
    LONG pitch = 0;
    BYTE* bits = m_screen.LockOffscreenRestoring(&pitch);
    if (!bits)
        return false;
    const YuvPlanes planes = m_pDstImage->Planes();
    imaging::ConvertYUV420ToRGB32(bits, pitch, planes.plane[0], planes.plane[1], planes.plane[2], planes.pitch[0],
                                  planes.pitch[1], m_nDstWidth, m_nDstHeight);
    offscreen->Unlock(bits);
    if (present)
        Present();
    return true;
}

void CDDVideo::Present()
{
    m_screen.Blit(m_rcDst, m_rcSrc, BlitFlags());
}
