#pragma once
// Row kernels of the two-pass resize, one set per instruction set. Every
// set computes exactly what the portable one does, bit for bit.
#include <cstdint>

namespace rkit::detail {

// out[i] = round(sum_t rows[t][i] * w_t / 2^8), saturated to int16, for i in
// [first, last); the weights come as pairs, rows as 2 * pairCount pointers.
using VerticalFn = void (*)(const uint8_t* const* rows, const int32_t* pairs, int pairCount,
                            int16_t* out, int first, int last);

// dst[i - first] = clamp(round(sum_t row[(starts[i] + t) * ch + c] * w_it / 2^20))
// for outputs i in [first, last), channels interleaved; starts, pairs and
// windows are the axis tables (output 0 first); windows only for the
// kernels that need them.
using HorizontalFn = void (*)(const int16_t* row, const int32_t* starts, const int32_t* pairs,
                              const int16_t* windows, int pairCount, uint8_t* dst, int first, int last);

struct HorizontalKernel
{
    HorizontalFn fn; // null where a set has none
    int step;        // first and last must be multiples of it
};

struct RowKernels
{
    const char* name;
    VerticalFn vertical; // needs (last - first) a multiple of verticalStep
    int verticalStep;
    HorizontalKernel c1;
    HorizontalKernel c4;
    // Faster forms that need the specification's window tables.
    HorizontalKernel c1Windowed;
    HorizontalKernel c4Windowed;
};

extern const RowKernels kPortableKernels;
extern const RowKernels kAvx2Kernels;
extern const RowKernels kAvx512Kernels;

// Shared with the AVX-512 set for axes without window tables.
void HorizontalC1_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* windows,
                       int pairCount, uint8_t* dst, int first, int last);
void HorizontalC4_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* windows,
                       int pairCount, uint8_t* dst, int first, int last);

} // namespace rkit::detail
