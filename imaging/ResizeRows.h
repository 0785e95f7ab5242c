#pragma once
// Row kernels of the two-pass resize, one set per instruction set. Every
// set computes exactly what the portable one does, bit for bit.
#include <cstdint>

namespace imaging::rkit::detail {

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

// The two-tap path (see kTwoTapBits). Horizontal: (sum_t row[(starts[i] +
// t) * 4 + c] * w_it + 2^7) >> 8, clamped to 16 bits, for outputs i in
// [first, last), written from out on; from starts and pairs or from the
// two-tap table; row holds srcLen pixels. Vertical: for count pixels of
// four channels, a + ((b - a) * blend + 2^14 >> 15) rounded to 8 bits and
// clamped, a from top, b from bottom, blend twice the lower row's weight;
// stream asks to write around the caches, which a set may ignore.
// The portable kernels keep the 16-bit row in output order; a vector set
// may keep its own order within its steps, so its vertical kernel runs
// over exactly the outputs its horizontal one wrote.
using TwoTapHorizontalFn = void (*)(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t* pairs,
                                    const uint8_t* table, int16_t* out, int first, int last);
using TwoTapVerticalFn = void (*)(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst,
                                  int count, bool stream);
// Two output rows between the same two rows at once, each as the vertical
// kernel writes it.
using TwoTapVerticalPairFn = void (*)(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA,
                                      int16_t blendB, uint8_t* dstB, int count, bool stream);

struct TwoTapKernels
{
    TwoTapHorizontalFn horizontal; // null where a set has none
    TwoTapVerticalFn vertical;
    TwoTapVerticalPairFn verticalPair; // null where a set has none
    int step; // first and last, and count, must be multiples of it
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
    TwoTapKernels twoTapC4;
    TwoTapKernels twoTapC4Windowed; // needs every block's taps in its window
    // Forms that need the lane tables (the windows argument or table is
    // the lane table).
    HorizontalKernel c1Lanes;
    TwoTapKernels twoTapC4Lanes;
};

extern const RowKernels kPortableKernels;
extern const RowKernels kAvx2Kernels;
extern const RowKernels kAvx512Kernels;
extern const RowKernels kAvx512VbmiKernels; // adds VBMI and VNNI

// Shared with the AVX-512 set for axes without window tables.
void HorizontalC1_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* windows,
                       int pairCount, uint8_t* dst, int first, int last);
void HorizontalC4_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* windows,
                       int pairCount, uint8_t* dst, int first, int last);
void TwoTapHorizontalC4_AVX2(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t* pairs,
                             const uint8_t* table, int16_t* out, int first, int last);
// The AVX2 set's two-tap kernels (resize_twotap_avx2.cpp); the Lanes ones
// keep the lane table's order.
void TwoTapHorizontalC4Lanes_AVX2(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t* pairs,
                                  const uint8_t* table, int16_t* out, int first, int last);
void TwoTapVertical_AVX2(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count,
                         bool stream);
void TwoTapVerticalPair_AVX2(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA,
                             int16_t blendB, uint8_t* dstB, int count, bool stream);
void TwoTapVerticalLanes_AVX2(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count,
                              bool stream);
void TwoTapVerticalPairLanes_AVX2(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA,
                                  int16_t blendB, uint8_t* dstB, int count, bool stream);
// The VBMI set's own kernel, in a file built for VBMI and VNNI.
void TwoTapHorizontalC4_VBMI(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t* pairs,
                             const uint8_t* table, int16_t* out, int first, int last);

} // namespace imaging::rkit::detail
