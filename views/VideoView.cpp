#include "views/VideoView.h"

CVideoView::CVideoView() : m_hBrush(::CreateSolidBrush(m_clrBackground))
{
    // A component that cannot be made leaves its member null: the view then
    // shows nothing new (no transform) or cannot open (no input format).
    ::CoCreateInstance(CLSID_VideoTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoTransform,
                       reinterpret_cast<void**>(&m_spTransform));
    ::CoCreateInstance(CLSID_VideoFormat, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoFormat,
                       reinterpret_cast<void**>(&m_spInputFormat));
}

CVideoView::~CVideoView()
{
    m_spOutputFormat.Release();
    m_spInputFormat.Release();
    m_spTransform.Release();
    m_spCurrentSample.Release();
    if (m_hBrush)
        ::DeleteObject(m_hBrush);
}

IUnknown* CVideoView::GetVideoFormat()
{
    zav::CAutoLock hold(m_cs);
    IUnknown* pFormat = nullptr;
    if (m_spInputFormat)
        m_spInputFormat->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFormat));
    return pFormat;
}

void CVideoView::SetVideoFormat(IUnknown* pFormat)
{
    zav::CAutoLock hold(m_cs);
    if (!pFormat)
        return;
    IVideoFormat* pNew = nullptr;
    pFormat->QueryInterface(IID_IVideoFormat, reinterpret_cast<void**>(&pNew));
    if (pNew)
        m_spInputFormat.Attach(pNew);
}

BOOL CVideoView::ReceiveData(IUnknown** ppSample)
{
    zav::CAutoLock hold(m_cs);
    if (!ppSample)
        return 1;
    *ppSample = nullptr;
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
    if (colour == m_clrBackground)
        return;
    m_clrBackground = colour;
    if (m_hBrush)
        ::DeleteObject(m_hBrush);
    m_hBrush = ::CreateSolidBrush(colour);
}

IUnknown* CVideoView::GetTransform()
{
    zav::CAutoLock hold(m_cs);
    IUnknown* pTransform = nullptr;
    if (m_spTransform)
        m_spTransform->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pTransform));
    return pTransform;
}
