#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "com/ComPtr.h"
#include "com/ObjectRoot.h"
#include "companions/PlaneLayout.h"
#include "companions/VideoFormat.h"
#include "zavtarvex5.h"

// A decoded frame or a processed picture: the pixels in one buffer laid out
// by the format's layout, its times, and its format object. The pixels
// never change once handed out.
class CVideoFrame : public zav::CComObjectRoot, public IVideoSample
{
public:
    // A new frame owning `pixels` (at least the layout's bytes), as IUnknown.
    static HRESULT Create(const VideoFormatInfo& format, std::vector<uint8_t>&& pixels, double startMs,
                          double durationMs, IUnknown** ppFrame);

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    STDMETHODIMP SendCommand(int code, IUnknown* pIn, IUnknown** ppOut) override;
    STDMETHODIMP GetVideoFormat(IUnknown** ppFormat) override;
    STDMETHODIMP GetStartTime(double* pMs) override;
    STDMETHODIMP SetStartTime(double ms) override;
    STDMETHODIMP GetDuration(double* pMs) override;
    STDMETHODIMP SetDuration(double ms) override;
    STDMETHODIMP GetPlane(int index, BYTE** ppPlane) override;
    STDMETHODIMP GetPitch(int index, int* pPitch) override;

private:
    std::vector<uint8_t> m_pixels;
    PlaneLayout m_layout;
    zav::CComPtr<IUnknown> m_spFormat;
    std::atomic<double> m_dStart{0.0};
    std::atomic<double> m_dDuration{0.0};
};
