#pragma once

// DirectShow media types as the view and the companion source filter pass
// them around: an owning AM_MEDIA_TYPE whose format block comes from
// CoTaskMemAlloc, and the copy and free rules of the interfaces.
#include <windows.h>
#include <strmif.h>

#include <cstring>

namespace zav {

// Frees what the type owns (format block, pUnk) and leaves it empty.
inline void FreeMediaTypeFields(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat)
        ::CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk)
        mt.pUnk->Release();
    mt.pUnk = nullptr;
}

// A deep copy into dst, whose fields are overwritten (not freed).
inline HRESULT CopyMediaTypeFields(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src)
{
    dst = src;
    dst.pbFormat = nullptr;
    if (src.cbFormat && src.pbFormat) {
        dst.pbFormat = static_cast<BYTE*>(::CoTaskMemAlloc(src.cbFormat));
        if (!dst.pbFormat) {
            dst.cbFormat = 0;
            dst.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
    } else {
        dst.cbFormat = 0;
    }
    if (dst.pUnk)
        dst.pUnk->AddRef();
    return S_OK;
}

// A copy in task memory, as IEnumMediaTypes::Next and
// IMediaSample::GetMediaType hand out; null when memory runs out.
inline AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& src)
{
    auto* mt = static_cast<AM_MEDIA_TYPE*>(::CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (mt && FAILED(CopyMediaTypeFields(*mt, src))) {
        ::CoTaskMemFree(mt);
        mt = nullptr;
    }
    return mt;
}

inline void DeleteMediaTypeCopy(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return;
    FreeMediaTypeFields(*mt);
    ::CoTaskMemFree(mt);
}

// An owning media type. It starts empty with fixed-size samples of size 1,
// the usual starting state of a type that is then filled in.
class CMediaType : public AM_MEDIA_TYPE
{
public:
    CMediaType() : AM_MEDIA_TYPE{}
    {
        bFixedSizeSamples = TRUE;
        lSampleSize = 1;
    }
    ~CMediaType() { FreeMediaTypeFields(*this); }
    CMediaType(const CMediaType&) = delete;
    CMediaType& operator=(const CMediaType&) = delete;

    // Replaces this type with a deep copy of src; on failure this is empty.
    HRESULT Set(const AM_MEDIA_TYPE& src)
    {
        if (&src == this)
            return S_OK;
        FreeMediaTypeFields(*this);
        return CopyMediaTypeFields(*this, src);
    }
    void Clear()
    {
        FreeMediaTypeFields(*this);
        *static_cast<AM_MEDIA_TYPE*>(this) = AM_MEDIA_TYPE{};
        bFixedSizeSamples = TRUE;
        lSampleSize = 1;
    }

    void SetType(const GUID& type) { majortype = type; }
    void SetSubtype(const GUID& type) { subtype = type; }
    void SetFormatType(const GUID& type) { formattype = type; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    // A zeroed format block of `bytes`, replacing the old one; null when
    // memory runs out (the type then has no format block).
    BYTE* AllocFormatBuffer(ULONG bytes)
    {
        if (pbFormat)
            ::CoTaskMemFree(pbFormat);
        cbFormat = 0;
        pbFormat = static_cast<BYTE*>(::CoTaskMemAlloc(bytes));
        if (pbFormat) {
            std::memset(pbFormat, 0, bytes);
            cbFormat = bytes;
        }
        return pbFormat;
    }
};

} // namespace zav
