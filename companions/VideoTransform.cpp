/*
 * Converts video samples into one output format set beforehand. SetOutputFormat checks and stores
 * the format and passes it to the frame pool. Process reads the source sample's planes, takes a
 * picture from the pool and converts into that picture. The output format, the pool and the
 * conversion caches are used under the object lock, so a format change never overlaps a
 * conversion. FinalRelease closes the pool.
 */
#include "companions/VideoTransform.h"

#include "com/Boundary.h"
#include "com/ComPtr.h"
#include "com/Lock.h"
#include "companions/MediaLimits.h"
#include "companions/VideoFrame.h"

namespace {

// A format is usable when its pixel format is supported and both sides lie in 1..kMaxSide; input
// and output formats are checked alike.
bool IsUsableFormat(const VideoFormatInfo& f)
{
    return IsSupportedFormat(f.pixelFormat) && f.width > 0 && f.height > 0 && f.width <= kMaxSide &&
           f.height <= kMaxSide;
}

} // namespace

void CVideoTransform::FinalRelease() { m_spPool->Close(); }

HRESULT CVideoTransform::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IVideoTransform, static_cast<IVideoTransform*>(this)}});
}

STDMETHODIMP CVideoTransform::SendCommand(int code, IUnknown* pIn, IUnknown** ppOut)
{
    // Cleared first, so any failing or unknown command leaves the caller a null result.
    if (ppOut)
        *ppOut = nullptr;
    return zav::CatchHResult([&] {
        switch (code) {
        case kCmdSetOutputFormat:
            return SetOutputFormat(pIn);
        case kCmdProcessSample:
            return ppOut ? Process(pIn, ppOut) : E_POINTER;
        default:
            return E_NOTIMPL;
        }
    });
}

HRESULT CVideoTransform::SetOutputFormat(IUnknown* format)
{
    VideoFormatInfo info;
    // A bad format is rejected before the lock is taken and keeps any earlier output format in
    // place.
    if (!CVideoFormat::Read(format, info) || !IsUsableFormat(info))
        return E_INVALIDARG;
    zav::CLockGuard<CComObjectRoot> lock(*this);
    m_output = info;
    m_bHaveOutput = true;
    m_spPool->SetFormat(info);
    return S_OK;
}

HRESULT CVideoTransform::Process(IUnknown* frame, IUnknown** ppOut)
{
    zav::CComPtr<IVideoSample> sample;
    // Only a non-sample is an argument error. Below, an unusable format, no output format yet or a
    // failed conversion each give S_FALSE with no picture.
    if (FAILED(sample.QueryFrom(frame, IID_IVideoSample)) || !sample)
        return E_INVALIDARG;
    zav::CComPtr<IUnknown> formatObject;
    sample->GetVideoFormat(&formatObject);
    VideoFormatInfo in;
    if (!CVideoFormat::Read(formatObject, in) || !IsUsableFormat(in))
        return S_FALSE;

    PictureView src;
    src.format = in.pixelFormat;
    src.width = in.width;
    src.height = in.height;
    // RGB32 keeps one packed plane; the other formats are read as three planes.
    const int planes = IsRgb32Format(in.pixelFormat) ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        BYTE* plane = nullptr;
        int pitch = 0;
        sample->GetPlane(p, &plane);
        sample->GetPitch(p, &pitch);
        src.plane[p] = plane;
        src.pitch[p] = pitch;
    }
    double start = 0.0, duration = 0.0;
    sample->GetStartTime(&start);
    sample->GetDuration(&duration);

    // The source is read outside the lock; the lock covers the output format, the pool and
    // m_caches, which ConvertPicture uses again on every call.
    zav::CLockGuard<CComObjectRoot> lock(*this);
    if (!m_bHaveOutput)
        return S_FALSE;
    zav::CComPtr<CVideoFrame> picture;
    picture.Attach(m_spPool->Take(start, duration));
    if (!picture)
        return E_OUTOFMEMORY;
    PictureView dst;
    dst.format = m_output.pixelFormat;
    dst.width = m_output.width;
    dst.height = m_output.height;
    const PlaneLayout& layout = picture->Layout();
    for (int p = 0; p < layout.planes; ++p) {
        dst.plane[p] = picture->Pixels() + layout.offset[p];
        dst.pitch[p] = layout.pitch[p];
    }
    if (!ConvertPicture(src, dst, m_caches))
        return S_FALSE;
    *ppOut = picture.Detach();
    return S_OK;
}
