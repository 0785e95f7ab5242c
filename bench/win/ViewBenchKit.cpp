/*
 * Holds the helpers the Windows view benchmarks share: a millisecond clock built on the
 * performance counter, the processor's brand string read through CPUID, and gradient-filled
 * 1920×1080 source frames wrapped in CVideoFrame.
 */
#include "bench/win/ViewBenchKit.h"

#include <cpuid.h>

#include <cstring>
#include <vector>

#include "companions/PlaneLayout.h"
#include "companions/VideoFrame.h"

double NowMs()
{
    // The counter frequency is read once, on the first call, and the function-local static makes
    // that first initialisation thread-safe.
    static const double ticksPerMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticksPerMs;
}

std::string ProcessorName()
{
    unsigned words[12] = {};
    // CPUID leaves 0x80000002 to 0x80000004 each return 16 bytes of the brand string, 48 bytes in
    // all. If any leaf is unavailable, the result is "unknown".
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        if (!__get_cpuid(0x80000002u + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                         &words[leaf * 4 + 3]))
            return "unknown";
    // The extra zero byte ends the string when all 48 bytes are used.
    char text[sizeof words + 1] = {};
    std::memcpy(text, words, sizeof words);
    std::string name = text;
    // Strips the trailing and then the leading spaces from the reported name.
    name.erase(name.find_last_not_of(' ') + 1);
    return name.substr(name.find_first_not_of(' '));
}

IUnknown* MakeFrame(int pixelFormat, int seed)
{
    VideoFormatInfo info;
    info.width = kSrcW;
    info.height = kSrcH;
    info.pixelFormat = pixelFormat;
    std::vector<uint8_t> pixels(LayoutFor(pixelFormat, kSrcW, kSrcH).bytes);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + (i / kSrcW) * 3 + static_cast<size_t>(seed) * 13);
    IUnknown* frame = nullptr;
    CVideoFrame::Create(info, std::move(pixels), 0.0, 40.0, &frame);
    return frame;
}
