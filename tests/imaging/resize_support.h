#pragma once
// Helpers for the resize tests: a double-precision resize written from the
// filter formulas, independent of the kit's fixed-point tables.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/ResizeKit.h"

#include "tests/common/GuardedBuffer.h"

namespace imaging::resize_test {

// Every kernel set of the kit; a processor runs some of them.
inline const char* const kKernelSets[] = {"c", "avx2", "avx512", "avx512vbmi"};

// Restores the best kernels after a test that switched them.
class KernelScope
{
public:
    ~KernelScope() { rkit::InitLibrary(); }
};

// Deterministic pseudo-random bytes.
inline std::vector<uint8_t> Noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

enum class RefFilter { Nearest, Linear, Cubic, Lanczos3, Super };

struct RefKernel
{
    RefFilter filter;
    double b = 0.0;
    double c = 0.0;
    bool antialias = false;
};

inline double Sinc(double x)
{
    const double pi = 3.14159265358979323846;
    return x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
}

inline double KernelAt(const RefKernel& k, double x)
{
    x = std::fabs(x);
    switch (k.filter) {
    case RefFilter::Linear:
        return std::max(0.0, 1.0 - x);
    case RefFilter::Cubic:
        if (x < 1)
            return ((12 - 9 * k.b - 6 * k.c) * x * x * x + (-18 + 12 * k.b + 6 * k.c) * x * x + (6 - 2 * k.b)) / 6;
        if (x < 2)
            return ((-k.b - 6 * k.c) * x * x * x + (6 * k.b + 30 * k.c) * x * x + (-12 * k.b - 48 * k.c) * x
                    + (8 * k.b + 24 * k.c)) / 6;
        return 0.0;
    case RefFilter::Lanczos3:
        return x < 3 ? Sinc(x) * Sinc(x / 3) : 0.0;
    default:
        return 0.0;
    }
}

inline double Radius(RefFilter f)
{
    return f == RefFilter::Linear ? 1.0 : f == RefFilter::Cubic ? 2.0 : 3.0;
}

// Weights of every source sample (edge samples standing in for those
// beyond) for output i of one direction, summing to one.
inline std::vector<double> AxisWeights(const RefKernel& k, int src, int dst, int i)
{
    std::vector<double> w(src, 0.0);
    const double scale = static_cast<double>(src) / dst;
    if (k.filter == RefFilter::Nearest) {
        // Centre-to-centre: round((i + 0.5) * src / dst - 0.5), halves up;
        // the product first, so exact halves stay exact.
        w[static_cast<int>(std::floor((i + 0.5) * src / dst))] = 1.0;
        return w;
    }
    if (k.filter == RefFilter::Super) {
        const double lo = i * scale, hi = (i + 1) * scale;
        for (int j = 0; j < src; ++j)
            w[j] = std::max(0.0, std::min<double>(hi, j + 1) - std::max<double>(lo, j)) / scale;
        return w;
    }
    const double centre = (i + 0.5) * scale - 0.5;
    const double stretch = k.antialias ? std::max(scale, 1.0) : 1.0;
    const double reach = Radius(k.filter) * stretch;
    double sum = 0.0;
    for (int j = static_cast<int>(std::floor(centre - reach)) - 1; j <= static_cast<int>(std::ceil(centre + reach)) + 1;
         ++j) {
        const double v = KernelAt(k, (j - centre) / stretch);
        w[std::clamp(j, 0, src - 1)] += v;
        sum += v;
    }
    for (double& v : w)
        v /= sum;
    return w;
}

// The whole picture, rounded to nearest and clamped; channels interleaved,
// rows packed.
inline std::vector<uint8_t> ReferenceResize(const RefKernel& k, const std::vector<uint8_t>& src, int srcW, int srcH,
                                            int dstW, int dstH, int channels)
{
    std::vector<std::vector<double>> wx(dstW), wy(dstH);
    for (int x = 0; x < dstW; ++x)
        wx[x] = AxisWeights(k, srcW, dstW, x);
    for (int y = 0; y < dstH; ++y)
        wy[y] = AxisWeights(k, srcH, dstH, y);
    std::vector<uint8_t> out(static_cast<size_t>(dstW) * dstH * channels);
    for (int y = 0; y < dstH; ++y)
        for (int x = 0; x < dstW; ++x)
            for (int c = 0; c < channels; ++c) {
                double v = 0.0;
                for (int sy = 0; sy < srcH; ++sy) {
                    if (wy[y][sy] == 0.0)
                        continue;
                    for (int sx = 0; sx < srcW; ++sx)
                        v += wy[y][sy] * wx[x][sx] * src[(static_cast<size_t>(sy) * srcW + sx) * channels + c];
                }
                out[(static_cast<size_t>(y) * dstW + x) * channels + c]
                    = static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
            }
    return out;
}

inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

} // namespace imaging::resize_test
