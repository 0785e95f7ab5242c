#pragma once

#include <windows.h>

#include "com/ObjectRoot.h"
#include "resources/InterfaceCodes.h"
#include "zavtarvex5.h"

struct VideoFormatInfo
{
    int width = 320;
    int height = 240;
    double fps = 25.0;
    int aspectX = 0; // 0 in either: the picture's own width-to-height ratio
    int aspectY = 0;
    int pixelFormat = kVpfYuv420;

    bool operator==(const VideoFormatInfo&) const = default;
};

// A video format: size, frame rate, picture aspect and pixel format. A fresh
// object describes 320 by 240 YUV 4:2:0 at 25 frames per second.
class CVideoFormat : public zav::CComObjectRoot, public IVideoFormat, public IVideoFormatSetup
{
public:
    // A new object with these values, as IUnknown.
    static HRESULT Create(const VideoFormatInfo& info, IUnknown** ppFormat);
    // The values of any object answering IVideoFormat; false when it does not.
    static bool Read(IUnknown* format, VideoFormatInfo& info);

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    // IVideoFormat
    STDMETHODIMP Clone(IUnknown** ppCopy) override;
    STDMETHODIMP GetWidth(int* pWidth) override;
    STDMETHODIMP GetHeight(int* pHeight) override;
    STDMETHODIMP GetFrameRate(double* pFps) override;
    STDMETHODIMP GetAspectX(int* pAspectX) override;
    STDMETHODIMP GetAspectY(int* pAspectY) override;
    STDMETHODIMP GetPixelFormat(int* pCode) override;
    STDMETHODIMP SetPixelFormat(int code) override;

    // IVideoFormatSetup
    STDMETHODIMP SetSize(int width, int height) override;
    STDMETHODIMP SetFrameRate(double fps) override;
    STDMETHODIMP SetAspect(int aspectX, int aspectY) override;

private:
    template <class T>
    HRESULT Get(T VideoFormatInfo::*field, T* out);
    VideoFormatInfo Snapshot();

    VideoFormatInfo m_info; // guarded by the object lock
};
