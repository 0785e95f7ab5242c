#pragma once

#include <windows.h>

#include "com/ObjectRoot.h"
#include "companions/PictureConvert.h"
#include "companions/VideoFormat.h"
#include "zavtarvex5.h"

// The per-view picture transform: once told the output format, it turns
// each frame into a new picture of exactly that pixel format and size.
class CVideoTransform : public zav::CComObjectRoot, public IVideoTransform
{
public:
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    STDMETHODIMP SendCommand(int code, IUnknown* pIn, IUnknown** ppOut) override;

private:
    HRESULT SetOutputFormat(IUnknown* format);
    HRESULT Process(IUnknown* frame, IUnknown** ppOut);

    // Under the object lock.
    bool m_bHaveOutput = false;
    VideoFormatInfo m_output;
    PictureCaches m_caches;
};
