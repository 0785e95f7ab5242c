#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "com/ComPtr.h"
#include "com/ModuleLock.h"
#include "com/RefCounted.h"
#include "companions/PlaneLayout.h"
#include "companions/VideoFormat.h"
#include "zavtarvex5.h"

class CFramePool;

// Where a frame's pixels start when its buffer leaves room: the imaging
// code's streaming stores want whole cache lines.
constexpr size_t kPictureAlignment = 64;

// A decoded frame or a processed picture: the pixels in one buffer laid out
// by the format's layout, its times, and its format object. The pixels
// never change once handed out, for as long as the frame is referenced. A
// frame of a pool goes back to it at its last Release (holding a reference
// to the pool while out); any other frame frees itself then. Every frame
// keeps the module loaded.
class CVideoFrame final : private zav::CModuleLock, public IVideoSample
{
public:
    // A new frame owning `pixels` (at least the layout's bytes), as IUnknown.
    static HRESULT Create(const VideoFormatInfo& format, std::vector<uint8_t>&& pixels, double startMs,
                          double durationMs, IUnknown** ppFrame);

    CVideoFrame(const CVideoFrame&) = delete;
    CVideoFrame& operator=(const CVideoFrame&) = delete;

    // For whoever fills a frame before handing it out.
    uint8_t* Pixels() { return m_pData; }
    const PlaneLayout& Layout() const { return m_layout; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SendCommand(int code, IUnknown* pIn, IUnknown** ppOut) override;
    STDMETHODIMP GetVideoFormat(IUnknown** ppFormat) override;
    STDMETHODIMP GetStartTime(double* pMs) override;
    STDMETHODIMP SetStartTime(double ms) override;
    STDMETHODIMP GetDuration(double* pMs) override;
    STDMETHODIMP SetDuration(double ms) override;
    STDMETHODIMP GetPlane(int index, BYTE** ppPlane) override;
    STDMETHODIMP GetPitch(int index, int* pPitch) override;

private:
    friend class CFramePool;
    // With no reference: the creator takes the first.
    CVideoFrame(const VideoFormatInfo& format, std::vector<uint8_t>&& pixels, zav::CComPtr<IUnknown>&& formatObject);
    ~CVideoFrame() = default;

    volatile LONG m_cRef = 0;
    const VideoFormatInfo m_format;
    const PlaneLayout m_layout;
    std::vector<uint8_t> m_pixels;
    uint8_t* m_pData; // inside m_pixels, on a cache line when there is room
    // Replaced only by the pool, while the frame is in it.
    zav::CComPtr<IUnknown> m_spFormat;
    std::atomic<double> m_dStart{0.0};
    std::atomic<double> m_dDuration{0.0};
    zav::CRefPtr<CFramePool> m_spPool; // set while a pool's frame is out
};
