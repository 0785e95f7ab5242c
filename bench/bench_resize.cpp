// Resizing against libyuv and swscale, same pictures, one run. Each library
// benchmark records its rate of output megapixels; ours, registered after
// it, reports the ratio to it as "x_library".
#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ColorConvert.h"
#include "ResizeCache.h"
#include "ResizeKit.h"

namespace {

// One tightly packed picture, with stride = width × channels and no padding, filled with
// pseudo-random bytes. For example, 1920×1080 with 4 channels gives a stride of 7680 and 8,294,400
// bytes.
struct Plane
{
    Plane(int w, int h, int channels) : size{w, h}, stride(w * channels), bytes(size_t(stride) * h)
    {
        // The seed depends only on the size (1920×1080 gives 14520), so every run, and every
        // picture of the same size, starts from the same bytes.
        std::mt19937 random(w * 7 + h);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
    }
    ImageSize size;
    int stride;
    std::vector<uint8_t> bytes;
    uint8_t* data() { return bytes.data(); }
};

// Function-local static map shared by all benchmarks in the process. Each library benchmark stores
// its MP/s under its Key, so the benchmark of ours with the same key can find it when it runs.
std::map<std::string, double>& LibraryRates()
{
    static std::map<std::string, double> rates;
    return rates;
}

// Pairs a library benchmark with ours by name and sizes. For example, "plane" with args {1920,
// 1080, 1280, 720} gives "plane1920x1080to1280x720".
std::string Key(const char* what, benchmark::State& state)
{
    return std::string(what) + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + "to"
           + std::to_string(state.range(2)) + "x" + std::to_string(state.range(3));
}

// Times the loop itself so a later benchmark can compare with this one.
template <class Step>
void Measure(benchmark::State& state, const std::string& key, bool isLibrary, double outputPixels, Step step)
{
    // The clock covers only the state loop, so the set-up done by the caller before Measure is not
    // counted.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step();
        // Keeps the compiler from treating the writes to the destination as dead and dropping
        // them.
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 1280×720 = 921,600 output pixels over 1000 iterations in 0.5 s gives 1843.2
    // MP/s.
    const double rate = outputPixels * double(state.iterations()) / seconds / 1e6;
    state.counters["MP/s"] = rate;
    // A library rate overwrites any earlier one with the same key. Ours gets "x_library" only if
    // the matching library benchmark ran earlier in this process, so a filter that skips it leaves
    // no ratio. A value above 1 means ours is faster; for example, 1800 / 1200 gives 1.5.
    if (isLibrary) {
        LibraryRates()[key] = rate;
    } else if (auto found = LibraryRates().find(key); found != LibraryRates().end()) {
        state.counters["x_library"] = rate / found->second;
    }
}

// Initialises the resize kernels and colour tables, then records which kernels ours picked and
// which CPU paths libyuv reports. A processor without these flags leaves the libyuv line empty.
void Describe()
{
    rkit::InitLibrary();
    InitColorTables();
    benchmark::AddCustomContext("resize kernels", rkit::KernelName());
    std::string libyuv;
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2))
        libyuv += "AVX2 ";
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3))
        libyuv += "SSSE3 ";
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX512BW))
        libyuv += "AVX512BW ";
    benchmark::AddCustomContext("libyuv paths", libyuv);
}
// The comma expression makes Describe run while this file's statics are initialised, before main,
// so the context is in place before any benchmark runs.
const bool kDescribed = (Describe(), true);

void BM_Plane_LibyuvBilinear(benchmark::State& state)
{
    Plane src(int(state.range(0)), int(state.range(1)), 1), dst(int(state.range(2)), int(state.range(3)), 1);
    Measure(state, Key("plane", state), true, double(dst.size.width) * dst.size.height, [&] {
        libyuv::ScalePlane(src.data(), src.stride, src.size.width, src.size.height, dst.data(), dst.stride,
                           dst.size.width, dst.size.height, libyuv::kFilterBilinear);
    });
}

void BM_Plane_Ours(benchmark::State& state)
{
    Plane src(int(state.range(0)), int(state.range(1)), 1), dst(int(state.range(2)), int(state.range(3)), 1);
    // The cache is built outside the timed loop, so each iteration reuses the same cache.
    CResizeCache cache;
    Measure(state, Key("plane", state), false, double(dst.size.width) * dst.size.height, [&] {
        ResizePlane(&cache, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size, 0);
    });
}

void BM_RGB32Linear_LibyuvBilinear(benchmark::State& state)
{
    Plane src(int(state.range(0)), int(state.range(1)), 4), dst(int(state.range(2)), int(state.range(3)), 4);
    Measure(state, Key("linear", state), true, double(dst.size.width) * dst.size.height, [&] {
        libyuv::ARGBScale(src.data(), src.stride, src.size.width, src.size.height, dst.data(), dst.stride,
                          dst.size.width, dst.size.height, libyuv::kFilterBilinear);
    });
}

// BGRA in and BGRA out, so swscale only scales and does no format conversion. The context is built
// before timing starts and freed after it ends.
void Swscale(benchmark::State& state, const char* what, int flags)
{
    Plane src(int(state.range(0)), int(state.range(1)), 4), dst(int(state.range(2)), int(state.range(3)), 4);
    SwsContext* context = sws_getContext(src.size.width, src.size.height, AV_PIX_FMT_BGRA, dst.size.width,
                                         dst.size.height, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    // sws_scale takes arrays of plane pointers and strides; packed BGRA has just one plane, and a
    // slice from row 0 to the full height passes the whole picture at once.
    const uint8_t* const srcSlices[] = {src.data()};
    uint8_t* const dstSlices[] = {dst.data()};
    Measure(state, Key(what, state), true, double(dst.size.width) * dst.size.height, [&] {
        sws_scale(context, srcSlices, &src.stride, 0, src.size.height, dstSlices, &dst.stride);
    });
    sws_freeContext(context);
}

void BM_RGB32Cubic_SwscaleBicubic(benchmark::State& state) { Swscale(state, "cubic", SWS_BICUBIC); }
void BM_RGB32Lanczos_SwscaleLanczos(benchmark::State& state) { Swscale(state, "lanczos", SWS_LANCZOS); }

void Ours(benchmark::State& state, const char* what, uint32_t flags)
{
    Plane src(int(state.range(0)), int(state.range(1)), 4), dst(int(state.range(2)), int(state.range(3)), 4);
    CResizeCache cache;
    Measure(state, Key(what, state), false, double(dst.size.width) * dst.size.height, [&] {
        ResizeRGB32(&cache, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size, flags);
    });
}

// The flag value is passed to ResizeRGB32 unchanged; the key string alone decides which library
// benchmark the result is compared with.
void BM_RGB32Linear_Ours(benchmark::State& state) { Ours(state, "linear", 2); }
void BM_RGB32Cubic_Ours(benchmark::State& state) { Ours(state, "cubic", 4); }
void BM_RGB32Lanczos_Ours(benchmark::State& state) { Ours(state, "lanczos", 16); }

// What the YUV views do per frame: Y, U and V through one cache, then the
// conversion of the scaled picture.
void BM_YuvViewFrame_Ours(benchmark::State& state)
{
    const int sw = int(state.range(0)), sh = int(state.range(1)), dw = int(state.range(2)), dh = int(state.range(3));
    // The U and V planes are half size in each dimension, as in 4:2:0: 1920×1080 luma has 960×540
    // chroma, and 1280×720 has 640×360.
    Plane y(sw, sh, 1), u(sw / 2, sh / 2, 1), v(sw / 2, sh / 2, 1);
    Plane sy(dw, dh, 1), su(dw / 2, dh / 2, 1), sv(dw / 2, dh / 2, 1), rgb(dw, dh, 4);
    // No library benchmark stores under "frame", so this benchmark reports MP/s only. The output
    // pixels counted are those of the luma plane alone.
    Measure(state, Key("frame", state), false, double(dw) * dh, [&] {
        // The cache is built inside the loop, so each frame pays for setting it up, and all three
        // planes go through that one cache even though the chroma sizes differ from the luma size.
        CResizeCache cache;
        ResizePlane(&cache, y.data(), y.stride, y.size, sy.data(), sy.stride, sy.size, 0);
        ResizePlane(&cache, u.data(), u.stride, u.size, su.data(), su.stride, su.size, 0);
        ResizePlane(&cache, v.data(), v.stride, v.size, sv.data(), sv.stride, sv.size, 0);
        ConvertYUV420ToRGB32(rgb.data(), rgb.stride, sy.data(), su.data(), sv.data(), sy.stride, su.stride, dw, dh);
    });
}

// One downscale and one upscale, with times shown in microseconds.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080, 1280, 720})->Args({1280, 720, 1920, 1080})->Unit(benchmark::kMicrosecond);
}

} // namespace

// Google Benchmark runs benchmarks in the order they are registered, so each library benchmark
// must come before ours with the same key, or ours finds no rate to compare against.
BENCHMARK(BM_Plane_LibyuvBilinear)->Apply(Sizes);
BENCHMARK(BM_Plane_Ours)->Apply(Sizes);
BENCHMARK(BM_RGB32Linear_LibyuvBilinear)->Apply(Sizes);
BENCHMARK(BM_RGB32Linear_Ours)->Apply(Sizes);
BENCHMARK(BM_RGB32Cubic_SwscaleBicubic)->Apply(Sizes);
BENCHMARK(BM_RGB32Cubic_Ours)->Apply(Sizes);
BENCHMARK(BM_RGB32Lanczos_SwscaleLanczos)->Apply(Sizes);
BENCHMARK(BM_RGB32Lanczos_Ours)->Apply(Sizes);
BENCHMARK(BM_YuvViewFrame_Ours)->Args({1920, 1080, 1280, 720})->Unit(benchmark::kMicrosecond);
