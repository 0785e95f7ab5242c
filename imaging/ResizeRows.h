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
// for outputs i in [first, last), channels interleaved; starts and pairs are
// the axis tables (output 0 first).
using HorizontalFn = void (*)(const int16_t* row, const int32_t* starts, const int32_t* pairs,
                              int pairCount, uint8_t* dst, int first, int last);

struct RowKernels
{
    const char* name;
    VerticalFn vertical;         // needs (last - first) a multiple of verticalStep
    int verticalStep;
    HorizontalFn horizontalC1;   // need first and last multiples of kGroup
    HorizontalFn horizontalC4;
};

extern const RowKernels kPortableKernels;
extern const RowKernels kAvx2Kernels;

} // namespace rkit::detail
