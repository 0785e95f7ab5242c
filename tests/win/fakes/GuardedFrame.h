#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/common/GuardedBuffer.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

// A colour as 4:2:0 frames carry it.
struct Yuv
{
    uint8_t y, u, v;
};

// A frame from elsewhere whose every plane is packed (pitch = row bytes)
// and ends flush against memory that must not be touched, so a read past a
// plane faults: one plane of 32-bit RGB, or 4:2:0 with chroma planes of
// (width / 2) by (height / 2), U's rows longer than V's by uPitchExtra
// bytes. Its format reports its size and the pixel format it was made with,
// unless told to give none.
class GuardedFrame : public FakeUnknown<IVideoSample>
{
public:
    // Planes laid out for pixelFormat, their bytes of no picture in
    // particular.
    static GuardedFrame* Create(int pixelFormat, int width, int height, std::shared_ptr<FakeLiveCount> live = nullptr,
                                int uPitchExtra = 0);
    // A 4:2:0 picture: fill(x, y) gives Y, U and V for a luma pixel.
    static GuardedFrame* Yuv420(int width, int height, const std::function<Yuv(int x, int y)>& fill,
                                std::shared_ptr<FakeLiveCount> live = nullptr);
    static GuardedFrame* Flat(int width, int height, Yuv colour, std::shared_ptr<FakeLiveCount> live = nullptr)
    {
        return Yuv420(
            width, height, [colour](int, int) { return colour; }, std::move(live));
    }
    // A 32-bit RGB picture in that code, rows bottom-up when it carries the
    // flag: colour(x, y) gives 0x00RRGGBB for a pixel counted from the
    // picture's top.
    static GuardedFrame* Rgb32(int code, int width, int height, const std::function<uint32_t(int x, int y)>& colour,
                               std::shared_ptr<FakeLiveCount> live = nullptr);

    STDMETHODIMP SendCommand(int, IUnknown*, IUnknown** out) override { return GetVideoFormat(out); }
    STDMETHODIMP GetVideoFormat(IUnknown** out) override;
    STDMETHODIMP GetStartTime(double* p) override { return *p = 0.0, S_OK; }
    STDMETHODIMP SetStartTime(double) override { return S_OK; }
    STDMETHODIMP GetDuration(double* p) override { return *p = 40.0, S_OK; }
    STDMETHODIMP SetDuration(double) override { return S_OK; }
    STDMETHODIMP GetPlane(int index, BYTE** out) override;
    STDMETHODIMP GetPitch(int index, int* out) override;

    bool m_bNoFormat = false; // its format is asked for in vain

private:
    GuardedFrame(int pixelFormat, int width, int height, std::shared_ptr<FakeLiveCount> live, int uPitchExtra = 0);

    const int m_nPixelFormat;
    const int m_nWidth;
    const int m_nHeight;
    std::vector<std::unique_ptr<GuardedBuffer>> m_planes;
    std::vector<int> m_pitches;
};
