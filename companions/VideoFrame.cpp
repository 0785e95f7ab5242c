/*
 * A reference-counted video frame. It owns its pixel vector, keeps a start pointer inside it
 * aligned to kPictureAlignment where room allows, and answers plane and pitch queries from the
 * PlaneLayout computed for its format. Create checks the buffer size, builds the format object and
 * takes the first reference. At the last Release, a pool frame goes back to its pool and any other
 * frame deletes itself.
 */
#include "companions/VideoFrame.h"

#include <new>

#include "com/Result.h"
#include "companions/FramePool.h"

CVideoFrame::CVideoFrame(const VideoFormatInfo& format, std::vector<uint8_t>&& pixels,
                         zav::CComPtr<IUnknown>&& formatObject)
    : m_format(format), m_layout(LayoutFor(format.pixelFormat, format.width, format.height)),
      m_pixels(std::move(pixels)), m_pData(m_pixels.data()), m_spFormat(std::move(formatObject))
{
    // Bytes to the next 64-byte boundary: data at an address ending in 0x28 skips 24, and an
    // aligned address skips 0.
    const size_t skip = (0 - reinterpret_cast<uintptr_t>(m_pData)) & (kPictureAlignment - 1);
    // The start moves only if the aligned position still leaves the layout's bytes inside the
    // buffer; otherwise the pixels start at the buffer's beginning.
    if (m_pixels.size() >= skip + m_layout.bytes)
        m_pData += skip;
}

HRESULT CVideoFrame::Create(const VideoFormatInfo& format, std::vector<uint8_t>&& pixels, double startMs,
                            double durationMs, IUnknown** ppFrame)
{
    if (!ppFrame)
        return E_POINTER;
    *ppFrame = nullptr;
    // Checked before anything is allocated, so a short buffer is refused outright.
    if (pixels.size() < LayoutFor(format.pixelFormat, format.width, format.height).bytes)
        return E_INVALIDARG;
    zav::CComPtr<IUnknown> formatObject;
    ZAV_RETURN_IF_FAILED(CVideoFormat::Create(format, &formatObject));
    auto* frame = new (std::nothrow) CVideoFrame(format, std::move(pixels), std::move(formatObject));
    if (!frame)
        return E_OUTOFMEMORY;
    // The times are stored before the first reference, while nothing else can see the frame.
    frame->m_dStart.store(startMs);
    frame->m_dDuration.store(durationMs);
    frame->AddRef();
    *ppFrame = frame;
    return S_OK;
}

STDMETHODIMP CVideoFrame::QueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IVideoSample, static_cast<IVideoSample*>(this)}});
}

STDMETHODIMP_(ULONG) CVideoFrame::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CVideoFrame::Release()
{
    const LONG n = ::InterlockedDecrement(&m_cRef);
    if (n == 0) {
        // The pool reference is moved out first, so the frame no longer holds its pool by the time
        // it is returned.
        if (zav::CRefPtr<CFramePool> pool = std::move(m_spPool))
            pool->Return(this); // keeps or frees this frame
        else
            delete this;
    }
    return static_cast<ULONG>(n);
}

STDMETHODIMP CVideoFrame::SendCommand(int code, IUnknown*, IUnknown** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    // Only kCmdGetFormat is answered, and it returns the same format object as GetVideoFormat.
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
    // The index must name one of the layout's planes; an out-of-range index leaves the plane null
    // and returns E_INVALIDARG.
    if (index < 0 || index >= m_layout.planes)
        return E_INVALIDARG;
    *ppPlane = m_pData + m_layout.offset[index];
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
