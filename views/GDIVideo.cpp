// The RGB view's surfaces, geometry and rebuild.
#include "views/GDIVideo.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/ColorConvert.h"
#include "resources/InterfaceCodes.h"
#include "views/TimeCritical.h"
#include "views/YuvScale.h"

namespace {

// The conversion covers the even part of a picture only: an odd last
// column or row of a plane takes its neighbour's samples, so scaling over
// the full size reads the picture's own edge.
void ExtendOddEdge(BYTE* plane, int stride, int width, int height)
{
    if (width >= 3 && (width & 1))
        for (int row = 0; row < height; ++row) {
            BYTE* p = plane + static_cast<ptrdiff_t>(row) * stride;
            p[width - 1] = p[width - 2];
        }
    if (height >= 3 && (height & 1))
        std::memcpy(plane + static_cast<ptrdiff_t>(height - 1) * stride,
                    plane + static_cast<ptrdiff_t>(height - 2) * stride, static_cast<size_t>(width));
}

// Turns rows upside down in place.
void FlipRows(BYTE* bits, int pitch, int rowBytes, int rows)
{
    std::vector<BYTE> spare(static_cast<size_t>(rowBytes));
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        BYTE* a = bits + static_cast<ptrdiff_t>(top) * pitch;
        BYTE* b = bits + static_cast<ptrdiff_t>(bottom) * pitch;
        std::memcpy(spare.data(), a, spare.size());
        std::memcpy(a, b, spare.size());
        std::memcpy(b, spare.data(), spare.size());
    }
}

} // namespace

CGDIVideo::CGDIVideo() = default;

CGDIVideo::~CGDIVideo()
{
    CloseSurfaces();
}

void CGDIVideo::ChoosePixelFormat()
{
    // The four RGB32 codes are taken as they come, with their row order;
    // anything else asks the transform for bottom-up RGB32.
    int format = kVpfYuv420;
    m_spOutputFormat->GetPixelFormat(&format);
    if (!IsRgb32Format(format)) {
        format = static_cast<int>(kVpfRgb32 | kVpfBottomUp);
        m_spOutputFormat->SetPixelFormat(format);
    }
    m_bBottomUp = IsBottomUp(format);
    m_nRgbFormat = WithoutRowOrder(format);
}

bool CGDIVideo::CreateSurfaces()
{
    if (!CreatePrimary(false))
        return false;
    // Video memory is always tried first: there the picture is staged in a
    // system-memory surface and moved by a blit.
    bool inVideoMemory = false;
    if (!m_screen.CreateOffscreen(m_nDstWidth, m_nDstHeight, true, &inVideoMemory))
        return false;
    m_bOffscreenInVideoMemory = inVideoMemory;
    m_bStagedBlit = inVideoMemory;
    m_bDirectSample = !inVideoMemory;
    if (!m_screen.AttachClipper(m_hWnd))
        return false;
    m_bActive.exchange(true);
    m_pSrcImage.reset();
    m_pDstImage.reset();
    return CreateImages();
}

bool CGDIVideo::CreateImages()
{
    m_pDstImage.reset(new (std::nothrow) CFrameImage);
    if (!m_pDstImage)
        return false;
    // Pictures of the size the transform was asked for are held: no pixel
    // memory until one of another size comes.
    if (HeldByReference({{m_nSrcWidth, m_nSrcHeight}}))
        return true;
    if (!EnsureDisplayPixels()) {
        m_pDstImage.reset();
        return false;
    }
    return true;
}

bool CGDIVideo::EnsureDisplayPixels()
{
    CFrameImage* image = m_pDstImage.get();
    if (image->RgbReady())
        return true;
    if (m_bOffscreenInVideoMemory)
        image->CreateSurface(m_screen.DirectDraw(), m_nDstWidth, m_nDstHeight, true);
    return image->RgbReady() || image->AllocRGB(m_nDstWidth, m_nDstHeight, true);
}

void CGDIVideo::CloseSurfaces()
{
    // Nothing is filled or blitted: the last picture stays on the screen
    // until the window is painted again.
    ReleaseImagesAndSurfaces();
}

void CGDIVideo::Rebuild()
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive)
        return;
    {
        CTimeCriticalScope priority;
        ClearVideoArea(DDBLT_ASYNC);
    }
    // Kept while the old surfaces still exist: the display-size image may
    // be one of them.
    std::unique_ptr<CFrameImage> kept;
    if (KeepPicture())
        kept = std::move(m_pSrcImage);
    m_pSrcImage.reset();
    m_bSrcImageHolds = kept != nullptr;
    m_pDstImage.reset();
    m_bDstImageHolds = false;
    m_screen.Release();
    m_bActive.exchange(false);

    CreateSurfaces();
    if (kept) {
        m_pSrcImage = std::move(kept);
        RestoreFrame();
    }
}

bool CGDIVideo::KeepPicture()
{
    // A source-size copy that still holds the picture is reused as it is
    // (no second scaling of a scaled picture).
    if (m_bSrcImageHolds)
        return m_pSrcImage != nullptr;
    if (!m_bDstImageHolds || !m_pDstImage)
        return false;
    if (!m_pSrcImage) {
        m_pSrcImage.reset(new (std::nothrow) CFrameImage);
        if (!m_pSrcImage)
            return false;
    }
    SaveFrame();
    return m_bSrcImageHolds;
}

void CGDIVideo::SaveFrame()
{
    CFrameImage* src = m_pSrcImage.get();
    CFrameImage* dst = m_pDstImage.get();
    if (!src || !dst)
        return;
    // The source-size image holds one form only, so a restore can never
    // take an older picture for the newer one.
    if (IVideoSample* picture = dst->Sample()) {
        src->HoldSample(picture, dst->SampleShape());
        m_bSrcImageHolds = true;
        return;
    }
    // The planes keep the display-size picture's row order.
    src->HoldPixels(dst->BottomUp());
    if (!src->Planes().Complete() && !src->AllocYUV(m_nSrcWidth, m_nSrcHeight, true))
        return;
    if (!dst->Planes().Complete() && !dst->AllocYUV(m_nDstWidth, m_nDstHeight, true))
        return;
    const YuvPlanes planes = dst->Planes();
    bool converted = false;
    if (dst->RgbReady()) {
        CImageLock lock(dst, DDLOCK_READONLY);
        if (lock.Bits()) {
            imaging::ConvertRGB32ToYUV420(planes.plane[0], planes.plane[1], planes.plane[2], planes.pitch[0],
                                          planes.pitch[1], lock.Bits(), lock.Pitch(), dst->RgbWidth(),
                                          dst->RgbHeight());
            ExtendOddEdge(planes.plane[0], planes.pitch[0], dst->RgbWidth(), dst->RgbHeight());
            converted = true;
        }
    }
    if (!converted)
        dst->ClearYUV();
    m_bSrcImageHolds = ScaleYuv420(dst->Planes(), {m_nDstWidth, m_nDstHeight}, src->Planes(),
                                   {m_nSrcWidth, m_nSrcHeight}, m_scaleCaches);
}

void CGDIVideo::RestoreFrame()
{
    CFrameImage* src = m_pSrcImage.get();
    CFrameImage* dst = m_pDstImage.get();
    if (!src || !dst)
        return;
    // A kept reference goes in the way a loaded picture would: held,
    // copied or scaled by the form the new surfaces chose.
    if (IVideoSample* picture = src->Sample()) {
        m_bDstImageHolds = LoadPicture(picture, src->SampleShape());
        return;
    }
    if (!src->Planes().Complete())
        return;
    if (!dst->Planes().Complete() && !dst->AllocYUV(m_nDstWidth, m_nDstHeight, true))
        return;
    const YuvPlanes planes = dst->Planes();
    const bool scaled =
        ScaleYuv420(src->Planes(), {src->Width(), src->Height()}, planes, {m_nDstWidth, m_nDstHeight}, m_scaleCaches);
    if (scaled && EnsureDisplayPixels()) {
        CImageLock lock(dst, DDLOCK_WRITEONLY);
        if (lock.Bits()) {
            imaging::ConvertYUV420ToRGB32(lock.Bits(), lock.Pitch(), planes.plane[0], planes.plane[1], planes.plane[2],
                                          planes.pitch[0], planes.pitch[1], dst->RgbWidth(), dst->RgbHeight());
            // A surface holds its picture top-down, as loading leaves it.
            const bool flip = src->BottomUp() && dst->Surface();
            if (flip)
                FlipRows(lock.Bits(), lock.Pitch(), dst->RgbWidth() * 4, dst->RgbHeight());
            dst->HoldPixels(src->BottomUp() && !flip);
            m_bDstImageHolds = true;
        }
    }
    dst->FreeYUV();
}
