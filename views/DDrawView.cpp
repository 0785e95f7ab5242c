/*
 * Window-level operations shared by the DirectDraw views, each taking m_cs for its whole run. Open
 * clones the input format into the output format, lets the view pick the pixel format, reads the
 * size and aspect, hands the format to the transform, and finally has the view build its surfaces.
 * CreatePrimary turns the window size into the letterboxed picture area before making the
 * DirectDraw objects. UpdateRects recomputes the blit rectangles from the window's current
 * position on every draw, and ClearVideoArea and PaintBackground cover the picture area and the
 * client area with the background.
 */
#include "views/DDrawView.h"

#include "com/PictureFormat.h"
#include "resources/InterfaceCodes.h"
#include "views/HostWindow.h"
#include "views/Letterbox.h"

BOOL CDDrawView::IsValid()
{
    zav::CAutoLock hold(m_cs);
    return ::IsWindow(m_hWnd);
}

BOOL CDDrawView::Open()
{
    zav::CAutoLock hold(m_cs);
    // The flag is reset on every Open, so it reports only the latest attempt.
    m_bOutputFormatRefused = false;
    // An active view is closed first, so its old images and surfaces do not outlive the new
    // format.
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
    ChoosePixelFormat();
    m_spOutputFormat->GetWidth(&m_nSrcWidth);
    m_spOutputFormat->GetHeight(&m_nSrcHeight);
    m_spOutputFormat->GetAspectX(&m_nAspectX);
    m_spOutputFormat->GetAspectY(&m_nAspectY);
    // A missing aspect component falls back to the picture's own size; for example, a 720x576
    // picture is then letterboxed at 720:576.
    if (m_nAspectX == 0 || m_nAspectY == 0) {
        m_nAspectX = m_nSrcWidth;
        m_nAspectY = m_nSrcHeight;
    }
    // Unlike the transform's other answers, this one is examined: the
    // picture's size is read from this format, and a transform that refuses
    // it goes on making pictures of its earlier size, which would be read
    // past their end.
    if (m_spTransform && FAILED(m_spTransform->SendCommand(kCmdSetOutputFormat, m_spOutputFormat, nullptr))) {
        m_bOutputFormatRefused = true;
        return FALSE;
    }
    ShowHostWindow(m_hWnd);
    return CreateSurfaces();
}

BOOL CDDrawView::Close(BOOL keepSample)
{
    zav::CAutoLock hold(m_cs);
    CloseSurfaces();
    // With keepSample set, the current sample survives, so the next Open can show it again.
    if (!keepSample)
        m_spCurrentSample.Release();
    return TRUE;
}

void CDDrawView::OnSize()
{
    zav::CAutoLock hold(m_cs);
    // Only a view with surfaces is rebuilt, but the window is repainted in either case.
    if (m_bActive)
        Rebuild();
    OnPaint();
}

void CDDrawView::OnMove()
{
    zav::CAutoLock hold(m_cs);
    OnPaint();
}

void CDDrawView::OnDisplayChange()
{
    // A display change is handled as a resize, rebuilding for the new desktop and repainting.
    OnSize();
}

bool CDDrawView::CreatePrimary(bool roundTo8)
{
    // Releasing before the letterbox is computed means an empty picture area returns false with
    // nothing held.
    m_screen.Release();
    m_screen.ReadDesktop();
    const RECT rc = m_screen.WindowRect(m_hWnd);
    const Letterbox box = FitLetterbox(rc.right - rc.left, rc.bottom - rc.top, m_nAspectX, m_nAspectY, roundTo8);
    m_nDstWidth = box.width;
    m_nDstHeight = box.height;
    m_nDstX = box.x;
    m_nDstY = box.y;
    // An empty picture area (a tiny window, or no usable size or aspect)
    // has nothing to draw into.
    if (m_nDstWidth <= 0 || m_nDstHeight <= 0)
        return false;
    return m_screen.CreatePrimary(m_hWnd);
}

void CDDrawView::UpdateRects(int width, int height)
{
    // The source is always the whole picture at the same size as the destination, so the blit is
    // unscaled; for example, a window at (100,50) with offset (0,30) and a 640x360 picture gives a
    // destination of {100,80,740,440}.
    m_rcSrc = {0, 0, width, height};
    const RECT rc = m_screen.WindowRect(m_hWnd);
    m_rcDst = {rc.left + m_nDstX, rc.top + m_nDstY, rc.left + m_nDstX + width, rc.top + m_nDstY + height};
}

void CDDrawView::ReleaseImagesAndSurfaces()
{
    m_pSrcImage.reset();
    m_bSrcImageHolds = false;
    m_pDstImage.reset();
    m_bDstImageHolds = false;
    m_screen.Release();
    m_bActive.exchange(false);
}

bool CDDrawView::ClearVideoArea(DWORD blitFlags)
{
    // The fill needs the offscreen surface, and the blit needs the primary.
    if (!m_screen.Offscreen() || !m_screen.Primary())
        return false;
    UpdateRects(m_nDstWidth, m_nDstHeight);
    if (!m_screen.FillOffscreen(m_nDstWidth, m_nDstHeight, m_clrBackground))
        return false;
    m_screen.Blit(m_rcDst, m_rcSrc, blitFlags);
    return true;
}

bool CDDrawView::PaintBackground()
{
    if (!IsValid())
        return false;
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    if (HDC dc = ::GetDC(m_hWnd)) {
        ::FillRect(dc, &client, m_brush.Get());
        ::ReleaseDC(m_hWnd, dc);
    }
    return true;
}

PictureShape CDDrawView::ShapeOf(IUnknown* picture, bool bottomUp) const
{
    zav::PictureFormat own;
    // An unreadable format or a pixel format this view does not take yields a shape with no size.
    if (!zav::ReadPictureFormat(picture, own) || !TakesPixelFormat(own.pixelFormat))
        return {};
    return {{own.width, own.height}, bottomUp};
}

zav::CComPtr<IVideoSample> CDDrawView::TakePictureToLoad(IUnknown* picture)
{
    zav::CComPtr<IVideoSample> sample;
    // The query is made only when a display-size image exists to load the picture into.
    if (m_pDstImage)
        sample.QueryFrom(picture, IID_IVideoSample);
    if (sample) {
        m_bSrcImageHolds = false;
        m_bDstImageHolds = false;
    }
    return sample;
}
