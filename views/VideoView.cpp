/*
 * Holds what every view shares: the transform and input format made at construction, the window
 * handle, the background colour with its brush, and the current sample. Each accessor takes m_cs,
 * and the format, the transform and the sample are handed out only as new COM references.
 */
#include "views/VideoView.h"

CVideoView::CVideoView()
{
    // A component that cannot be made leaves its member null: the view then
    // shows nothing new (no transform) or cannot open (no input format).
    ::CoCreateInstance(CLSID_VideoTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoTransform,
                       reinterpret_cast<void**>(&m_spTransform));
    ::CoCreateInstance(CLSID_VideoFormat, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoFormat,
                       reinterpret_cast<void**>(&m_spInputFormat));
}

zav::CComPtr<IUnknown> CVideoView::GetVideoFormat()
{
    zav::CAutoLock hold(m_cs);
    zav::CComPtr<IUnknown> spFormat;
    // QueryInterface adds a reference, so the caller releases its own and never the view's.
    if (m_spInputFormat)
        spFormat.QueryFrom(m_spInputFormat, IID_IUnknown);
    return spFormat;
}

void CVideoView::SetVideoFormat(IUnknown* pFormat)
{
    zav::CAutoLock hold(m_cs);
    // A null object, or one that does not answer IVideoFormat, keeps the current format.
    if (!pFormat)
        return;
    zav::CComPtr<IVideoFormat> spNew;
    spNew.QueryFrom(pFormat, IID_IVideoFormat);
    if (spNew)
        m_spInputFormat = std::move(spNew);
}

BOOL CVideoView::ReceiveData(IUnknown** ppSample)
{
    zav::CAutoLock hold(m_cs);
    if (!ppSample)
        return 1;
    *ppSample = nullptr;
    // With no current sample, *ppSample stays null and the result is still 1.
    if (m_spCurrentSample)
        m_spCurrentSample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppSample));
    return 1;
}

HWND CVideoView::GetWindowHandle()
{
    zav::CAutoLock hold(m_cs);
    return m_hWnd;
}

void CVideoView::SetWindowHandle(HWND hWnd)
{
    zav::CAutoLock hold(m_cs);
    m_hWnd = hWnd;
}

void CVideoView::SetBackgroundColor(COLORREF colour)
{
    zav::CAutoLock hold(m_cs);
    // The same colour again does not remake the brush.
    if (colour == m_clrBackground)
        return;
    m_clrBackground = colour;
    m_brush.Reset(colour);
}

zav::CComPtr<IUnknown> CVideoView::GetTransform()
{
    zav::CAutoLock hold(m_cs);
    zav::CComPtr<IUnknown> spTransform;
    if (m_spTransform)
        spTransform.QueryFrom(m_spTransform, IID_IUnknown);
    return spTransform;
}
