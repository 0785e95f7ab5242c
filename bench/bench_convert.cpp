// YUV 4:2:0 <-> RGB32 against libyuv and swscale, same pictures, one run.
// Each library benchmark records its rate; ours, registered after it,
// reports the ratio to it as "x_libyuv".
#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "ColorConvert.h"
#include "ColorKernels.h"

namespace {

struct AlignedFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, AlignedFree>;

Buffer Allocate(size_t size) {
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding; only the
  // first `size` bytes get random values. Seeding with the size makes pictures of one size
  // identical, and makes U and V equal, since they have the same size.
  Buffer buffer(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64)));
  std::mt19937 random(size);
  for (size_t i = 0; i < size; ++i) buffer.get()[i] = uint8_t(random());
  return buffer;
}

// Both directions work on the same four tightly packed buffers: Y stride w, U and V stride w/2,
// RGB stride 4w.
struct Picture {
  int width, height;
  Buffer y, u, v, rgb;
  explicit Picture(int w, int h)
      : width(w), height(h), y(Allocate(size_t(w) * h)), u(Allocate(size_t(w / 2) * (h / 2))),
        v(Allocate(size_t(w / 2) * (h / 2))), rgb(Allocate(size_t(w) * 4 * h)) {}
};

enum class Direction { ToRgb, ToYuv };

// Megapixels per second of the library runs, by direction and size.
std::map<std::pair<Direction, int64_t>, double>& LibraryRates() {
  // A function-local static, so it exists before the first benchmark records into it. The key is
  // the direction with the pixel count, so 1920x1080 becomes 2,073,600.
  static std::map<std::pair<Direction, int64_t>, double> rates;
  return rates;
}

template <class Convert>
void Run(benchmark::State& state, Direction direction, bool isLibrary, Convert convert) {
  Picture picture(int(state.range(0)), int(state.range(1)));
  // The timer spans the whole loop; MP/s is pixels times iterations over seconds, so 1920x1080 run
  // 1000 times in 0.5 s gives 2073.6 / 0.5 = 4147.2.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    convert(picture);
    // Keeps the compiler from dropping the stores into the output buffers.
    benchmark::ClobberMemory();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double megapixels = double(picture.width) * picture.height * state.iterations() / 1e6;
  state.counters["MP/s"] = megapixels / seconds;
  const auto key = std::make_pair(direction, state.range(0) * state.range(1));
  // Only library runs record rates. Any other run of the same direction and size, swscale
  // included, gets x_libyuv when a library rate is already recorded; above 1 means faster than
  // libyuv.
  if (isLibrary) {
    LibraryRates()[key] = megapixels / seconds;
  } else if (auto found = LibraryRates().find(key); found != LibraryRates().end()) {
    state.counters["x_libyuv"] = megapixels / seconds / found->second;
  }
}

void ConvertLibyuvI420ToARGB(benchmark::State& state) {
  Run(state, Direction::ToRgb, true, [](Picture& p) {
    libyuv::I420ToARGB(p.y.get(), p.width, p.u.get(), p.width / 2, p.v.get(), p.width / 2,
                       p.rgb.get(), p.width * 4, p.width, p.height);
  });
}

void ConvertZavYUV420ToRGB32(benchmark::State& state) {
  // Tables are set up before Run starts its clock, so their cost stays out of the rate.
  InitColorTables();
  Run(state, Direction::ToRgb, false, [](Picture& p) {
    ConvertYUV420ToRGB32(p.rgb.get(), p.width * 4, p.y.get(), p.u.get(), p.v.get(), p.width,
                         p.width / 2, p.width, p.height);
  });
}

void ConvertSwscaleYuv420pToBgra(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  // The context is made and freed outside Run, so neither is timed.
  SwsContext* context = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA,
                                       SWS_POINT, nullptr, nullptr, nullptr);
  Run(state, Direction::ToRgb, false, [context](Picture& p) {
    const uint8_t* planes[3] = {p.y.get(), p.u.get(), p.v.get()};
    const int strides[3] = {p.width, p.width / 2, p.width / 2};
    uint8_t* out[1] = {p.rgb.get()};
    const int outStride[1] = {p.width * 4};
    sws_scale(context, planes, strides, 0, p.height, out, outStride);
  });
  sws_freeContext(context);
}

void ConvertLibyuvARGBToI420(benchmark::State& state) {
  Run(state, Direction::ToYuv, true, [](Picture& p) {
    libyuv::ARGBToI420(p.rgb.get(), p.width * 4, p.y.get(), p.width, p.u.get(), p.width / 2,
                       p.v.get(), p.width / 2, p.width, p.height);
  });
}

void ConvertZavRGB32ToYUV420(benchmark::State& state) {
  InitColorTables();
  Run(state, Direction::ToYuv, false, [](Picture& p) {
    ConvertRGB32ToYUV420(p.y.get(), p.u.get(), p.v.get(), p.width, p.width / 2, p.rgb.get(),
                         p.width * 4, p.width, p.height);
  });
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
}

// Benchmarks run in registration order, so each libyuv rate is recorded before the runs that
// divide by it.
BENCHMARK(ConvertLibyuvI420ToARGB)->Apply(Sizes);
BENCHMARK(ConvertZavYUV420ToRGB32)->Apply(Sizes);
BENCHMARK(ConvertSwscaleYuv420pToBgra)->Apply(Sizes);
BENCHMARK(ConvertLibyuvARGBToI420)->Apply(Sizes);
BENCHMARK(ConvertZavRGB32ToYUV420)->Apply(Sizes);

const char* PathName(ColorPath path) {
  switch (path) {
    case ColorPath::Portable: return "portable";
    case ColorPath::Sse41: return "SSE4.1";
    case ColorPath::Avx2: return "AVX2";
    case ColorPath::Avx512: return "AVX-512 VNNI/VBMI";
  }
  // Reached only for a value outside the listed cases.
  return "?";
}

// libyuv picks its row functions from these flags (its build has no
// AVX-512 rows for these two conversions).
const bool kContext = [] {
  // The lambda runs during static initialisation, before main, so the context lines head the
  // benchmark's output; libyuv_rows names the highest of AVX2 and SSSE3 that libyuv reports.
  benchmark::AddCustomContext("zav_vector_path", PathName(BestColorPath()));
  benchmark::AddCustomContext(
      "libyuv_rows", libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)    ? "AVX2"
                     : libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3) ? "SSSE3"
                                                                 : "C");
  return true;
}();

}  // namespace
