/*
 * A COM object holding one VideoFormatInfo under its own lock. Getters copy the whole struct with
 * Snapshot and return one field of the copy, while setters validate their arguments before taking
 * the lock and write under it. Create builds a new object with given values, Read pulls every
 * value back out through IVideoFormat from any object that answers it, and Clone makes an
 * independent object from a snapshot.
 */
#include "companions/VideoFormat.h"

#include <cmath>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/Lock.h"

HRESULT CVideoFormat::Create(const VideoFormatInfo& info, IUnknown** ppFormat)
{
    IVideoFormat* format = nullptr;
    const HRESULT hr = zav::CreateComObject<CVideoFormat>(nullptr, IID_IVideoFormat, reinterpret_cast<void**>(&format));
    if (FAILED(hr))
        return hr;
    // The values go in before the pointer leaves this function, so no other thread can see the
    // object yet and no lock is needed.
    static_cast<CVideoFormat*>(format)->m_info = info;
    *ppFormat = format;
    return S_OK;
}

bool CVideoFormat::Read(IUnknown* format, VideoFormatInfo& info)
{
    zav::CComPtr<IVideoFormat> f;
    // Returns false both when the interface is refused and when the query yields no pointer.
    if (FAILED(f.QueryFrom(format, IID_IVideoFormat)) || !f)
        return false;
    f->GetWidth(&info.width);
    f->GetHeight(&info.height);
    f->GetFrameRate(&info.fps);
    f->GetAspectX(&info.aspectX);
    f->GetAspectY(&info.aspectY);
    f->GetPixelFormat(&info.pixelFormat);
    return true;
}

HRESULT CVideoFormat::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_IVideoFormat, static_cast<IVideoFormat*>(this)},
                                     {&IID_IVideoFormatSetup, static_cast<IVideoFormatSetup*>(this)}});
}

VideoFormatInfo CVideoFormat::Snapshot()
{
    // The whole struct is copied under the lock, so a snapshot never holds a half-written pair
    // such as width and height.
    zav::CLockGuard<CComObjectRoot> lock(*this);
    return m_info;
}

template <class T>
HRESULT CVideoFormat::Get(T VideoFormatInfo::*field, T* out)
{
    if (!out)
        return E_POINTER;
    *out = Snapshot().*field;
    return S_OK;
}

STDMETHODIMP CVideoFormat::Clone(IUnknown** ppCopy)
{
    if (!ppCopy)
        return E_POINTER;
    *ppCopy = nullptr;
    // Built from one snapshot, so a copy taken while another thread sets values still holds a
    // consistent set.
    return Create(Snapshot(), ppCopy);
}

STDMETHODIMP CVideoFormat::GetWidth(int* pWidth) { return Get(&VideoFormatInfo::width, pWidth); }
STDMETHODIMP CVideoFormat::GetHeight(int* pHeight) { return Get(&VideoFormatInfo::height, pHeight); }
STDMETHODIMP CVideoFormat::GetFrameRate(double* pFps) { return Get(&VideoFormatInfo::fps, pFps); }
STDMETHODIMP CVideoFormat::GetAspectX(int* pAspectX) { return Get(&VideoFormatInfo::aspectX, pAspectX); }
STDMETHODIMP CVideoFormat::GetAspectY(int* pAspectY) { return Get(&VideoFormatInfo::aspectY, pAspectY); }
STDMETHODIMP CVideoFormat::GetPixelFormat(int* pCode) { return Get(&VideoFormatInfo::pixelFormat, pCode); }

STDMETHODIMP CVideoFormat::SetPixelFormat(int code)
{
    if (!IsSupportedFormat(code))
        return E_INVALIDARG;
    zav::CLockGuard<CComObjectRoot> lock(*this);
    m_info.pixelFormat = code;
    return S_OK;
}

STDMETHODIMP CVideoFormat::SetSize(int width, int height)
{
    // Zero or negative sizes are refused; both values are written in one lock hold.
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    zav::CLockGuard<CComObjectRoot> lock(*this);
    m_info.width = width;
    m_info.height = height;
    return S_OK;
}

STDMETHODIMP CVideoFormat::SetFrameRate(double fps)
{
    // NaN, infinities, zero and negative rates are refused.
    if (!std::isfinite(fps) || fps <= 0.0)
        return E_INVALIDARG;
    zav::CLockGuard<CComObjectRoot> lock(*this);
    m_info.fps = fps;
    return S_OK;
}

STDMETHODIMP CVideoFormat::SetAspect(int aspectX, int aspectY)
{
    // Zero passes: per the struct, 0 in either means the picture's own width-to-height ratio.
    if (aspectX < 0 || aspectY < 0)
        return E_INVALIDARG;
    zav::CLockGuard<CComObjectRoot> lock(*this);
    m_info.aspectX = aspectX;
    m_info.aspectY = aspectY;
    return S_OK;
}
