#include "companions/VideoFrame.h"

#include "com/ComObject.h"

HRESULT CVideoFrame::Create(const VideoFormatInfo& format, std::vector<uint8_t>&& pixels, double startMs,
                            double durationMs, IUnknown** ppFrame)
{
    const PlaneLayout layout = LayoutFor(format.pixelFormat, format.width, format.height);
    if (pixels.size() < layout.bytes)
        return E_INVALIDARG;
    zav::CComPtr<IUnknown> formatObject;
    ZAV_RETURN_IF_FAILED(CVideoFormat::Create(format, &formatObject));
    IVideoSample* sample = nullptr;
    ZAV_RETURN_IF_FAILED(
        zav::CreateComObject<CVideoFrame>(nullptr, IID_IVideoSample, reinterpret_cast<void**>(&sample)));
    auto* frame = static_cast<CVideoFrame*>(sample);
    frame->m_pixels = std::move(pixels);
    frame->m_layout = layout;
    frame->m_spFormat = std::move(formatObject);
    frame->m_dStart.store(startMs);
    frame->m_dDuration.store(durationMs);
    *ppFrame = sample;
    return S_OK;
}

HRESULT CVideoFrame::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IVideoSample, static_cast<IVideoSample*>(this)}});
}

STDMETHODIMP CVideoFrame::SendCommand(int code, IUnknown*, IUnknown** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (code != kCmdGetFormat)
        return E_NOTIMPL;
    return m_spFormat.CopyTo(ppOut);
}

STDMETHODIMP CVideoFrame::GetVideoFormat(IUnknown** ppFormat)
{
    return m_spFormat.CopyTo(ppFormat);
}

STDMETHODIMP CVideoFrame::GetStartTime(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    *pMs = m_dStart.load();
    return S_OK;
}

STDMETHODIMP CVideoFrame::SetStartTime(double ms)
{
    m_dStart.store(ms);
    return S_OK;
}

STDMETHODIMP CVideoFrame::GetDuration(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    *pMs = m_dDuration.load();
    return S_OK;
}

STDMETHODIMP CVideoFrame::SetDuration(double ms)
{
    m_dDuration.store(ms);
    return S_OK;
}

STDMETHODIMP CVideoFrame::GetPlane(int index, BYTE** ppPlane)
{
    if (!ppPlane)
        return E_POINTER;
    *ppPlane = nullptr;
    if (index < 0 || index >= m_layout.planes)
        return E_INVALIDARG;
    *ppPlane = m_pixels.data() + m_layout.offset[index];
    return S_OK;
}

STDMETHODIMP CVideoFrame::GetPitch(int index, int* pPitch)
{
    if (!pPitch)
        return E_POINTER;
    *pPitch = 0;
    if (index < 0 || index >= m_layout.planes)
        return E_INVALIDARG;
    *pPitch = m_layout.pitch[index];
    return S_OK;
}
