// A whole view frame under DirectDraw, to weigh the store strategy of the
// conversion: a 1920x1080 YUV frame scaled to 1280x720 (three plane
// resizes), converted into a locked 32-bit off-screen surface, then blitted
// to the primary of a borderless popup window. The conversion writes either
// with ordinary or with streaming stores; the frames are hot (one reused)
// or cold (rotating over more than 100 MB). Prints the median time per
// frame of the whole loop, of lock-convert-unlock-blit, and of the
// conversion alone.
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "com/ComPtr.h"
#include "imaging/ColorConvert.h"
#include "imaging/ColorKernels.h"
#include "imaging/ImagingInit.h"
#include "imaging/ResizeCache.h"

using zav::CComPtr;

namespace {

// The source frame size; kView is both the window size and the off-screen surface size, so the
// blit to the primary copies 1280 x 720 pixels one for one.
constexpr imaging::ImageSize kSource{1920, 1080};
constexpr imaging::ImageSize kView{1280, 720};

// One planar 4:2:0 frame: u and v each hold a quarter of y's samples.
struct YuvFrame
{
    std::vector<uint8_t> y, u, v;
};

// Each frame holds 1920*1080 = 2,073,600 luma bytes plus 2 * 960*540 = 1,036,800 chroma bytes,
// 3,110,400 in all.
std::vector<YuvFrame> MakeFrames(size_t count)
{
    std::vector<YuvFrame> frames(count);
    // The fixed seed makes every run fill the frames with the same bytes, taken from the top byte
    // of a linear congruential generator.
    uint32_t x = 12345;
    auto fill = [&x](std::vector<uint8_t>& plane, size_t bytes) {
        plane.resize(bytes);
        for (uint8_t& b : plane)
            b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    };
    for (YuvFrame& f : frames) {
        fill(f.y, size_t(kSource.width) * kSource.height);
        fill(f.u, size_t(kSource.width / 2) * (kSource.height / 2));
        fill(f.v, f.u.size());
    }
    return frames;
}

// Returns microseconds: counter * 1e6 / frequency. The frequency is read again on every call.
double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return counter.QuadPart * 1e6 / frequency.QuadPart;
}

// Takes a copy, since nth_element reorders it; for an even count it returns the upper of the two
// middle values (index 60 of 120).
double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

struct Display
{
    HWND window = nullptr;
    CComPtr<IDirectDraw7> draw;
    CComPtr<IDirectDrawSurface7> primary;
    CComPtr<IDirectDrawClipper> clipper;
};

// Windowed DirectDraw at DDSCL_NORMAL. The clipper bound to the window keeps blits to the primary
// inside the window's visible area. A failed step returns false and leaves the members set so far.
bool Open(Display& d)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZavViewFrameBench";
    RegisterClassW(&wc);
    d.window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, kView.width, kView.height,
                               nullptr, nullptr, wc.hInstance, nullptr);
    if (!d.window || FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&d.draw), IID_IDirectDraw7, nullptr))
        || FAILED(d.draw->SetCooperativeLevel(d.window, DDSCL_NORMAL)))
        return false;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(d.draw->CreateSurface(&desc, &d.primary, nullptr))
        || FAILED(d.draw->CreateClipper(0, &d.clipper, nullptr)) || FAILED(d.clipper->SetHWnd(0, d.window)))
        return false;
    return SUCCEEDED(d.primary->SetClipper(d.clipper.Get()));
}

// Asks for 32-bit RGB with red in the high byte, the layout ConvertYUV420ToRGB32 writes. `memory`
// picks video or system memory. An empty pointer means the driver refused, and main skips that
// memory.
CComPtr<IDirectDrawSurface7> OffScreen(Display& d, DWORD memory)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = kView.width;
    desc.dwHeight = kView.height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x00FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x0000FF;
    CComPtr<IDirectDrawSurface7> surface;
    if (FAILED(d.draw->CreateSurface(&desc, &surface, nullptr)))
        return {};
    return surface;
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// All three are microseconds; a failed Lock makes all three -1.
struct Timing
{
    double frame, lockedConvert, convert;
};

// Median per frame over `frameCount` frames, after a few to settle.
Timing Run(Display& d, IDirectDrawSurface7* surface, const std::vector<YuvFrame>& frames, size_t frameCount)
{
    // Destination planes: y is 1280*720 = 921,600 bytes and u and v 230,400 each (640 x 360),
    // reused every frame.
    std::vector<uint8_t> y(size_t(kView.width) * kView.height), u(y.size() / 4), v(y.size() / 4);
    // One resize cache serves all three planes and every frame, as a view keeps it.
    imaging::CResizeCache cache;
    RECT target{0, 0, kView.width, kView.height};
    std::vector<double> frameTimes, lockedTimes, convertTimes;
    double last = Now();
    // The first five iterations are warm-up and are not recorded. Frames are taken i modulo the
    // count, so the hot set reuses frame 0 and the cold set walks all 36.
    for (size_t i = 0; i < frameCount + 5; ++i) {
        const YuvFrame& f = frames[i % frames.size()];
        imaging::ResizePlane(&cache, f.y.data(), kSource.width, kSource, y.data(), kView.width, kView, 0);
        const imaging::ImageSize chromaSource{kSource.width / 2, kSource.height / 2};
        const imaging::ImageSize chromaView{kView.width / 2, kView.height / 2};
        imaging::ResizePlane(&cache, f.u.data(), chromaSource.width, chromaSource, u.data(), chromaView.width,
                             chromaView, 0);
        imaging::ResizePlane(&cache, f.v.data(), chromaSource.width, chromaSource, v.data(), chromaView.width,
                             chromaView, 0);
        // Taken before Lock, so the second figure spans lock, convert, unlock, blit and the
        // message pump.
        const double lockStart = Now();
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        // DDLOCK_WAIT waits while the surface is busy. A Lock failure ends the run at once.
        if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr)))
            return {-1, -1, -1};
        const double locked = Now();
        // Rows are written at the surface's own pitch, which may exceed 1280 * 4 bytes.
        imaging::ConvertYUV420ToRGB32(static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, y.data(), u.data(), v.data(),
                             kView.width, kView.width / 2, kView.width, kView.height);
        const double converted = Now();
        surface->Unlock(nullptr);
        d.primary->Blt(&target, surface, nullptr, DDBLT_WAIT, nullptr);
        Pump();
        // Frame time runs from one iteration's end to the next, so it includes the three resizes.
        const double now = Now();
        if (i >= 5) {
            frameTimes.push_back(now - last);
            lockedTimes.push_back(Now() - lockStart);
            convertTimes.push_back(converted - locked);
        }
        last = now;
    }
    return {Median(frameTimes), Median(lockedTimes), Median(convertTimes)};
}

} // namespace

int main()
{
    imaging::InitImaging();
    Display display;
    if (!Open(display)) {
        std::printf("DirectDraw set-up failed\n");
        return 1;
    }
    // 36 * 3,110,400 = 111,974,400 bytes, far more than a processor cache, so each frame arrives
    // cold.
    const std::vector<YuvFrame> cold = MakeFrames(36); // 112 MB of source frames
    // The hot set copies only the first cold frame.
    const std::vector<YuvFrame> hot(cold.begin(), cold.begin() + 1);
    std::printf("view frame: %dx%d YUV -> %dx%d RGB32 surface -> blit; median us per frame (whole loop / "
                "lock+convert+unlock+blit / convert)\n",
                kSource.width, kSource.height, kView.width, kView.height);
    for (DWORD memory : {DWORD{DDSCAPS_VIDEOMEMORY}, DWORD{DDSCAPS_SYSTEMMEMORY}}) {
        CComPtr<IDirectDrawSurface7> surface = OffScreen(display, memory);
        const char* where = memory == DDSCAPS_VIDEOMEMORY ? "video memory" : "system memory";
        if (!surface) {
            std::printf("%-13s surface refused\n", where);
            continue;
        }
        // Each memory kind runs every regime and store kind twice: 2 regimes * 2 stores * 2
        // repeats = 8 runs of 120 frames.
        for (int repeat = 0; repeat < 2; ++repeat)
            for (const auto& [regime, frames] : {std::pair{"hot", &hot}, std::pair{"cold", &cold}})
                for (const auto& [store, threshold] : {std::pair{"ordinary", INT64_MAX}, std::pair{"streaming", int64_t{0}}}) {
                    // INT64_MAX selects the ordinary stores and 0 the streaming ones, as the
                    // printed label pairs them.
                    imaging::SetStreamThreshold(threshold);
                    const Timing t = Run(display, surface.Get(), *frames, 120);
                    std::printf("%-13s %-4s %-9s stores: %8.1f / %7.1f / %6.1f\n", where, regime, store, t.frame,
                                t.lockedConvert, t.convert);
                }
    }
    // The last run leaves the threshold at 0 (streaming), so the library default is put back here.
    imaging::SetStreamThreshold(imaging::kDefaultStreamBytes);
    DestroyWindow(display.window);
    return 0;
}
