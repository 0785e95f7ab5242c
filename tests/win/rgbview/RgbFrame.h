#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

// A 32-bit RGB picture as the view's transform hands it over: plane 0 of
// width x height pixels (bytes B, G, R, X), rows bottom-up when told.
// colour(x, y) gives 0x00RRGGBB for a pixel counted from the picture's top.
// Its format (CMD_GET_FORMAT and GetVideoFormat) reports its own size and
// 32-bit RGB in its row order.
class RgbFrame : public FakeUnknown<IVideoSample>
{
public:
    static RgbFrame* Create(int width, int height, bool bottomUp, const std::function<uint32_t(int x, int y)>& colour,
                            std::shared_ptr<FakeLiveCount> live);
    static RgbFrame* Flat(int width, int height, uint32_t colour, std::shared_ptr<FakeLiveCount> live)
    {
        return Create(width, height, false, [colour](int, int) { return colour; }, std::move(live));
    }
    // Red over the top half, blue below: upside down shows at once.
    static RgbFrame* TopRedBottomBlue(int width, int height, bool bottomUp, std::shared_ptr<FakeLiveCount> live)
    {
        return Create(width, height, bottomUp, [height](int, int y) { return y < height / 2 ? 0xFF0000u : 0x0000FFu; },
                      std::move(live));
    }

    STDMETHODIMP SendCommand(int code, IUnknown*, IUnknown** out) override;
    STDMETHODIMP GetVideoFormat(IUnknown** out) override;
    STDMETHODIMP GetStartTime(double* p) override { return *p = m_dStart.load(), S_OK; }
    STDMETHODIMP SetStartTime(double ms) override { return m_dStart.store(ms), S_OK; }
    STDMETHODIMP GetDuration(double* p) override { return *p = 40.0, S_OK; }
    STDMETHODIMP SetDuration(double) override { return S_OK; }
    STDMETHODIMP GetPlane(int index, BYTE** out) override;
    STDMETHODIMP GetPitch(int index, int* out) override;

    // Repaints every pixel, as a host reusing its picture memory would.
    void Fill(uint32_t colour);

    bool m_bNoPlane = false; // plane 0 comes back null
    // Set (not owned) each time the frame is asked for its format, as the
    // view does first with every frame it is given.
    HANDLE m_hFormatAsked = nullptr;

private:
    RgbFrame(int width, int height, bool bottomUp, std::shared_ptr<FakeLiveCount> live);

    const int m_nWidth;
    const int m_nHeight;
    const int m_nPixelFormat;
    std::vector<BYTE> m_rows;
    std::atomic<double> m_dStart{0.0};
    std::shared_ptr<FakeLiveCount> m_live;
};

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr COLORREF kGreenBackground = 0x0000FF00; // COLORREF order: green
