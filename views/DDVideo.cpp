#include "views/DDVideo.h"

#include <new>

#include "views/Letterbox.h"
#include "views/TimeCritical.h"
#include "views/YuvScale.h"

namespace {

constexpr int kCmdSetOutputFormat = 16;
constexpr int kVpfYuv420 = 0;

// A cleared (black) YUV image of that size, or null when it cannot be had.
std::unique_ptr<CFrameImage> NewYuvImage(int width, int height)
{
    std::unique_ptr<CFrameImage> image(new (std::nothrow) CFrameImage);
    if (!image)
        return nullptr;
    image->m_nWidth = width;
    image->m_nHeight = height;
    if (!image->AllocYUV(true))
        return nullptr;
    return image;
}

} // namespace

CDDVideo::CDDVideo() : m_hBrush(::CreateSolidBrush(m_clrBackground)) {}

CDDVideo::~CDDVideo()
{
    CloseSurfaces();
    if (m_hBrush)
        ::DeleteObject(m_hBrush);
}

BOOL CDDVideo::IsValid()
{
    zav::CAutoLock hold(m_cs);
    return ::IsWindow(m_hWnd);
}

HWND CDDVideo::GetWindowHandle()
{
    zav::CAutoLock hold(m_cs);
    return m_hWnd;
}

void CDDVideo::SetWindowHandle(HWND hWnd)
{
    zav::CAutoLock hold(m_cs);
    m_hWnd = hWnd;
}

BOOL CDDVideo::Open()
{
    zav::CAutoLock hold(m_cs);
    if (m_bActive)
        CloseSurfaces();
    if (!IsValid() || !m_spInputFormat)
        return FALSE;

    IUnknown* clone = nullptr;
    m_spInputFormat->Clone(&clone);
    if (clone) {
        m_spOutputFormat.QueryFrom(clone, IID_IVideoFormat);
        clone->Release();
    }
    if (!m_spOutputFormat)
        return FALSE;
    m_spOutputFormat->SetPixelFormat(kVpfYuv420);
    m_spOutputFormat->GetWidth(&m_nSrcWidth);
    m_spOutputFormat->GetHeight(&m_nSrcHeight);
    m_spOutputFormat->GetAspectX(&m_nAspectX);
    m_spOutputFormat->GetAspectY(&m_nAspectY);
    if (m_nAspectX == 0 || m_nAspectY == 0) {
        m_nAspectX = m_nSrcWidth;
        m_nAspectY = m_nSrcHeight;
    }
    if (m_spTransform)
        m_spTransform->SendCommand(kCmdSetOutputFormat, m_spOutputFormat, nullptr);
    m_bBlitMode = true;
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    return CreateSurfaces();
}

BOOL CDDVideo::Close(BOOL keepSample)
{
    zav::CAutoLock hold(m_cs);
    CloseSurfaces();
    if (!keepSample)
        m_spCurrentSample.Release();
    return TRUE;
}

void CDDVideo::SetBackgroundColor(COLORREF colour)
{
    zav::CAutoLock hold(m_cs);
    if (colour == m_clrBackground)
        return;
    m_clrBackground = colour;
    if (m_hBrush)
        ::DeleteObject(m_hBrush);
    m_hBrush = ::CreateSolidBrush(colour);
}

void CDDVideo::OnSize()
{
    zav::CAutoLock hold(m_cs);
    if (m_bActive)
        Rebuild();
    OnPaint();
}

void CDDVideo::OnDisplayChange()
{
    OnSize();
}

bool CDDVideo::CreatePrimary()
{
    m_screen.Release();
    m_screen.ReadDesktop();
    const RECT rc = m_screen.WindowRect(m_hWnd);
    const Letterbox box = FitLetterbox(rc.right - rc.left, rc.bottom - rc.top, m_nAspectX, m_nAspectY, true);
    m_nDstWidth = box.width;
    m_nDstHeight = box.height;
    m_nDstX = box.x;
    m_nDstY = box.y;
    return m_screen.CreatePrimary(m_hWnd);
}

bool CDDVideo::CreateSurfaces()
{
    if (!CreatePrimary())
        return false;
    // An empty picture area (a tiny window, or no usable size or aspect)
    // has nothing to draw into.
    if (m_nDstWidth <= 0 || m_nDstHeight <= 0) {
        m_screen.Release();
        return false;
    }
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
        ClearVideoArea();
    }
    m_pSrcImage.reset();
    m_bSrcImageHolds = false;
    m_pDstImage.reset();
    m_bDstImageHolds = false;
    m_screen.Release();
    m_bActive.exchange(false);
}

bool CDDVideo::ClearVideoArea()
{
    if (!m_screen.Offscreen() || !m_screen.Primary())
        return false;
    UpdateRects(m_nDstWidth, m_nDstHeight);
    if (!m_screen.FillOffscreen(m_nDstWidth, m_nDstHeight, m_clrBackground))
        return false;
    m_screen.Blit(m_rcDst, m_rcSrc, BlitFlags());
    return true;
}

void CDDVideo::UpdateRects(int width, int height)
{
    m_rcSrc = {0, 0, width, height};
    const RECT rc = m_screen.WindowRect(m_hWnd);
    m_rcDst = {rc.left + m_nDstX, rc.top + m_nDstY, rc.left + m_nDstX + width, rc.top + m_nDstY + height};
}

void CDDVideo::Rebuild()
{
    zav::CAutoLock hold(m_cs);
    if (!m_bActive)
        return;
    {
        CTimeCriticalScope priority;
        ClearVideoArea();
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
                                   {m_nSrcWidth, m_nSrcHeight});
}

void CDDVideo::RestoreFrame()
{
    if (!m_pSrcImage || !m_pDstImage || !m_pSrcImage->Planes().Complete() || !m_pDstImage->Planes().Complete())
        return;
    m_bDstImageHolds = ScaleYuv420(m_pSrcImage->Planes(), {m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight},
                                   m_pDstImage->Planes(), {m_nDstWidth, m_nDstHeight});
}
