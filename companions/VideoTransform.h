#pragma once

#include <windows.h>

#include "com/ObjectRoot.h"
#include "com/RefCounted.h"
#include "companions/FramePool.h"
#include "companions/PictureConvert.h"
#include "companions/VideoFormat.h"
#include "zavtarvex5.h"

// The per-view picture transform: once told the output format, it turns
// each frame into a picture of exactly that pixel format and size. The
// pictures come from a pool of its own, so a picture's memory is used again
// once every holder has let it go.
class CVideoTransform : public zav::CComObjectRoot, public IVideoTransform
{
public:
    void FinalRelease();

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    STDMETHODIMP SendCommand(int code, IUnknown* pIn, IUnknown** ppOut) override;

private:
    HRESULT SetOutputFormat(IUnknown* format);
    HRESULT Process(IUnknown* frame, IUnknown** ppOut);

    const zav::CRefPtr<CFramePool> m_spPool{new CFramePool};
    // Under the object lock.
    bool m_bHaveOutput = false;
    VideoFormatInfo m_output;
    PictureCaches m_caches;
};
