#include "views/DDVideo.h"

#include <new>

#include "resources/InterfaceCodes.h"
#include "views/TimeCritical.h"
#include "views/YuvScale.h"

namespace {

// A cleared (black) YUV image of that size, or null when it cannot be had.
std::unique_ptr<CFrameImage> NewYuvImage(int width, int height)
{
    std::unique_ptr<CFrameImage> image(new (std::nothrow) CFrameImage);
    if (!image || !image->AllocYUV(width, height, true))
        return nullptr;
    return image;
}

} // namespace

CDDVideo::CDDVideo() = default;

CDDVideo::~CDDVideo()
{
    CloseSurfaces();
}

void CDDVideo::ChoosePixelFormat()
{
    m_spOutputFormat->SetPixelFormat(kVpfYuv420);
    // Opened once: from now on closing fills the video area.
    m_bBlitMode = true;
}

bool CDDVideo::CreateSurfaces()
{
    if (!CreatePrimary(true))
        return false;
    if (!m_screen.CreateOffscreen(m_nDstWidth, m_nDstHeight, m_bPreferVideoMemory != 0, nullptr))
        return false;
    if (!m_screen.AttachClipper(m_hWnd))
        return false;
    m_bActive.exchange(true);
    return CreateImages();
}

bool CDDVideo::CreateImages()
{
    m_pSrcImage.reset();
    m_pDstImage = NewYuvImage(m_nDstWidth, m_nDstHeight);
    return m_pDstImage != nullptr;
}

bool CDDVideo::CreateSourceImage()
{
    m_pSrcImage = NewYuvImage(m_nSrcWidth, m_nSrcHeight);
    return m_pSrcImage != nullptr;
}

void CDDVideo::CloseSurfaces()
{
    // This view leaves the video area in the background colour when it
    // closes; before its first Open there is nothing to clear.
    if (m_bBlitMode) {
        zav::CAutoLock hold(m_cs);
        CTimeCriticalScope priority;
        ClearVideoArea(BlitFlags());
    }
    ReleaseImagesAndSurfaces();
}

void CDDVideo::Rebuild()
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive)
        return;
    {
        CTimeCriticalScope priority;
        ClearVideoArea(BlitFlags());
    }
    m_screen.Release();

    // The picture to carry over, decided by the images that exist: a
    // source-size copy that still holds it is reused as it is (no second
    // scaling of a scaled picture), otherwise the display-size image is
    // saved at source size.
    std::unique_ptr<CFrameImage> kept;
    if (m_bSrcImageHolds && m_pSrcImage) {
        kept = std::move(m_pSrcImage);
    } else if (m_bDstImageHolds && m_pDstImage && (m_pSrcImage || CreateSourceImage())) {
        SaveFrame();
        if (m_bSrcImageHolds)
            kept = std::move(m_pSrcImage);
    }
    m_bActive.exchange(false);
    m_pSrcImage.reset();
    m_bSrcImageHolds = kept != nullptr;
    m_pDstImage.reset();
    m_bDstImageHolds = false;

    CreateSurfaces();
    if (kept) {
        m_pSrcImage = std::move(kept);
        RestoreFrame();
    }
}

void CDDVideo::SaveFrame()
{
    if (!m_pSrcImage || !m_pDstImage || !m_pSrcImage->Planes().Complete() || !m_pDstImage->Planes().Complete())
        return;
    m_bSrcImageHolds = ScaleYuv420(m_pDstImage->Planes(), {m_nDstWidth, m_nDstHeight}, m_pSrcImage->Planes(),
                                   {m_nSrcWidth, m_nSrcHeight}, m_scaleCaches);
}

void CDDVideo::RestoreFrame()
{
    if (!m_pSrcImage || !m_pDstImage || !m_pSrcImage->Planes().Complete() || !m_pDstImage->Planes().Complete())
        return;
    m_bDstImageHolds = ScaleYuv420(m_pSrcImage->Planes(), {m_pSrcImage->Width(), m_pSrcImage->Height()},
                                   m_pDstImage->Planes(), {m_nDstWidth, m_nDstHeight}, m_scaleCaches);
}
