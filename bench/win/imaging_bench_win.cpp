// The per-frame imaging work of the views, timed in the Windows build (run
// under Wine: the kernels run at native speed there).

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "imaging/ColorConvert.h"
#include "imaging/ColorKernels.h"
#include "imaging/CpuFeatures.h"
#include "imaging/ImagingInit.h"
#include "imaging/ResizeCache.h"
#include "imaging/ResizeKit.h"

namespace {

// Best of several runs, in microseconds per call.
template <class F>
double BestMicroseconds(F f)
{
    // Makes 7 runs of 20 calls each and keeps the smallest per-call average. The first run also
    // warms caches, and the minimum rejects runs slowed by interruptions.
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    double best = 1e30;
    for (int run = 0; run < 7; ++run) {
        constexpr int kCalls = 20;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < kCalls; ++i)
            f();
        QueryPerformanceCounter(&end);
        // For example, 200,000 ticks at 10 MHz is 20,000 µs, which divided by 20 calls gives 1000
        // µs per call.
        const double us = (end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / kCalls;
        best = std::min(best, us);
    }
    return best;
}

void Report(const char* name, int outW, int outH, double us)
{
    // Pixels per microsecond equal megapixels per second. For example, 1280×720 in 500 µs is
    // 1843.2 MP/s.
    std::printf("%-44s %9.1f us  %8.0f MP/s\n", name, us, outW * static_cast<double>(outH) / us);
}

std::vector<uint8_t> Picture(size_t bytes)
{
    // The 64 spare bytes let Aligned move the start up to a 64-byte boundary and still leave the
    // requested bytes after it.
    std::vector<uint8_t> p(bytes + 64);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return p;
}

uint8_t* Aligned(std::vector<uint8_t>& v)
{
    // Rounds the address up to the next multiple of 64, moving it by at most 63 bytes; an address
    // that is already aligned stays the same.
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(v.data()) + 63) & ~uintptr_t(63));
}

} // namespace

// An argument caps the instruction set both kernel families may use
// ("portable", "sse41", "avx2", "avx512", "avx512vbmi").
int main(int argc, char** argv)
{
    // The cap is applied before InitImaging and before anything is timed.
    if (argc > 1) {
        imaging::InstructionSet ceiling;
        if (!imaging::InstructionSetNamed(argv[1], &ceiling)) {
            std::printf("unknown instruction set %s\n", argv[1]);
            // An unknown name exits with 1 without running any benchmark.
            return 1;
        }
        imaging::LimitInstructionSet(ceiling);
    }
    imaging::InitImaging();
    std::printf("kernels: %s; resize %s, colour %s\n", imaging::InstructionSetName(imaging::BestInstructionSet()),
                imaging::rkit::KernelName(),
                imaging::InstructionSetName(imaging::ColorPathLevel(imaging::BestColorPath())));

    const imaging::ImageSize big{1920, 1080}, small{1280, 720};
    // The chroma planes are half size in each dimension, so their stride is 960 at 1920×1080 and
    // 640 at 1280×720.
    auto yBig = Picture(1920 * 1080), uBig = Picture(960 * 540), vBig = Picture(960 * 540);
    auto ySmall = Picture(1280 * 720), uSmall = Picture(640 * 360), vSmall = Picture(640 * 360);
    auto rgbBig = Picture(1920 * 1080 * 4), rgbSmall = Picture(1280 * 720 * 4);

    Report("ConvertYUV420ToRGB32 1920x1080", 1920, 1080, BestMicroseconds([&] {
        imaging::ConvertYUV420ToRGB32(Aligned(rgbBig), 1920 * 4, Aligned(yBig), Aligned(uBig), Aligned(vBig), 1920, 960,
                                      1920, 1080);
    }));
    // This writes over the YUV pictures that the later rows read; only the size and alignment of
    // those pictures matter to the timings.
    Report("ConvertRGB32ToYUV420 1920x1080", 1920, 1080, BestMicroseconds([&] {
        imaging::ConvertRGB32ToYUV420(Aligned(yBig), Aligned(uBig), Aligned(vBig), 1920, 960, Aligned(rgbBig), 1920 * 4,
                                      1920, 1080);
    }));
    Report("ResizePlane 1920x1080 -> 1280x720", 1280, 720, BestMicroseconds([&] {
        // A fresh cache on every call, so each call pays for setting it up.
        imaging::CResizeCache cache;
        imaging::ResizePlane(&cache, Aligned(yBig), 1920, big, Aligned(ySmall), 1280, small, 0);
    }));
    Report("ResizeRGB32 linear 1920x1080 -> 1280x720", 1280, 720, BestMicroseconds([&] {
        // Runs with no cache at all, for comparison with the "cached" row below.
        imaging::ResizeRGB32(nullptr, Aligned(rgbBig), 1920 * 4, big, Aligned(rgbSmall), 1280 * 4, small, 2);
    }));
    Report("ResizeRGB32 linear 1280x720 -> 1920x1080", 1920, 1080, BestMicroseconds([&] {
        imaging::ResizeRGB32(nullptr, Aligned(rgbSmall), 1280 * 4, small, Aligned(rgbBig), 1920 * 4, big, 2);
    }));
    imaging::CResizeCache kept;
    // The cache lives outside the lambda, so after the first call each call reuses what it holds.
    Report("ResizeRGB32 linear 1920x1080 -> 1280x720, cached", 1280, 720, BestMicroseconds([&] {
        imaging::ResizeRGB32(&kept, Aligned(rgbBig), 1920 * 4, big, Aligned(rgbSmall), 1280 * 4, small, 2);
    }));
    // One cache per frame, built anew each call and shared by planes of two different sizes.
    Report("YUV view frame (3 plane resizes + convert)", 1280, 720, BestMicroseconds([&] {
        imaging::CResizeCache cache;
        imaging::ResizePlane(&cache, Aligned(yBig), 1920, big, Aligned(ySmall), 1280, small, 0);
        imaging::ResizePlane(&cache, Aligned(uBig), 960, {960, 540}, Aligned(uSmall), 640, {640, 360}, 0);
        imaging::ResizePlane(&cache, Aligned(vBig), 960, {960, 540}, Aligned(vSmall), 640, {640, 360}, 0);
        imaging::ConvertYUV420ToRGB32(Aligned(rgbSmall), 1280 * 4, Aligned(ySmall), Aligned(uSmall), Aligned(vSmall),
                                      1280, 640, 1280, 720);
    }));
    // As the views scale now: a luma and a chroma cache kept between frames.
    imaging::CResizeCache luma, chroma;
    // U and V have the same sizes, so they share the chroma cache. Both caches persist across
    // calls.
    Report("YUV view frame, luma and chroma caches kept", 1280, 720, BestMicroseconds([&] {
               imaging::ResizePlane(&luma, Aligned(yBig), 1920, big, Aligned(ySmall), 1280, small, 0);
               imaging::ResizePlane(&chroma, Aligned(uBig), 960, {960, 540}, Aligned(uSmall), 640, {640, 360}, 0);
               imaging::ResizePlane(&chroma, Aligned(vBig), 960, {960, 540}, Aligned(vSmall), 640, {640, 360}, 0);
               imaging::ConvertYUV420ToRGB32(Aligned(rgbSmall), 1280 * 4, Aligned(ySmall), Aligned(uSmall),
                                             Aligned(vSmall), 1280, 640, 1280, 720);
           }));
    return 0;
}
