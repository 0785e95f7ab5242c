// AVX2 row kernels; same arithmetic as resize_rows.cpp.
#include <immintrin.h>

#include "ResizeRows.h"
#include "ResizeSpec.h"

namespace rkit::detail {
namespace {

__m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Two taps whose weights sum to one: a * 64 + round((b - a) * w1 / 2^8),
// the same value as the general sum, in 16-bit lanes.
void VerticalTwoTaps_AVX2(const uint8_t* top, const uint8_t* bottom, int16_t w1, int16_t* out, int first, int last)
{
    const __m256i weight = _mm256_set1_epi16(w1);
    for (int i = first; i < last; i += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(Load128(top + i));
        const __m256i b = _mm256_cvtepu8_epi16(Load128(bottom + i));
        const __m256i step = _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), weight);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_add_epi16(_mm256_slli_epi16(a, kInterBits), step));
    }
}

void Vertical_AVX2(const uint8_t* const* rows, const int32_t* pairs, int pairCount, int16_t* out, int first,
                   int last)
{
    if (pairCount == 1 && LowWeight(pairs[0]) + HighWeight(pairs[0]) == 1 << kWeightBits) {
        VerticalTwoTaps_AVX2(rows[0], rows[1], HighWeight(pairs[0]), out, first, last);
        return;
    }
    const __m256i round = _mm256_set1_epi32(1 << (kVerticalShift - 1));
    for (int i = first; i < last; i += 16) {
        __m256i lo = round, hi = round;
        for (int p = 0; p < pairCount; ++p) {
            const __m256i a = _mm256_cvtepu8_epi16(Load128(rows[2 * p] + i));
            const __m256i b = _mm256_cvtepu8_epi16(Load128(rows[2 * p + 1] + i));
            const __m256i w = _mm256_set1_epi32(pairs[p]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        // Lane-wise unpack and pack undo each other, so the order holds.
        const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(lo, kVerticalShift),
                                                  _mm256_srai_epi32(hi, kVerticalShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    }
}

// Eight pixels per step; packing two 256-bit halves leaves pixels 0-1 and
// 4-5 in lane 0, 2-3 and 6-7 in lane 1.
void TwoTapVertical_AVX2(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count, bool)
{
    const __m256i weight = _mm256_set1_epi16(blend);
    const __m256i round = _mm256_set1_epi16(1 << (15 - kTwoTapBits)); // mulhrs by it: a rounding shift
    for (int j = 0; j < 4 * count; j += 32) {
        __m256i v[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + j + 16 * h));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + j + 16 * h));
            v[h] = _mm256_mulhrs_epi16(_mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), weight)), round);
        }
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v[0], v[1]), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), bytes);
    }
}

} // namespace

// Eight outputs per step. Table positions 2h + 4j and 2h + 4j + 1 hold
// outputs j and j + 4 of half h of a block; their sums, packed two by two
// and the lanes regrouped, come out in order.
void TwoTapHorizontalC4_AVX2(const uint8_t* row, int32_t, const int32_t* starts, const int32_t*,
                             const uint8_t* table, int16_t* out, int first, int last)
{
    // A pixel and its right neighbour become four zero-extended
    // (tap 0, tap 1) pairs.
    const __m256i interleave = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                                0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i round = _mm256_set1_epi32(1 << (kTwoTapShift - 1));
    auto pair = [&](int64_t i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<int64_t>(starts[i]) * 4));
    };
    for (int i = first; i < last; i += 8, out += 32) {
        const int half = i % kTwoTapBlock / 8;
        const uint8_t* weights = TwoTapPattern(table, i) + kTwoTapIndexBytes + 2 * half * 16;
        __m256i sums[4];
        for (int j = 0; j < 4; ++j) {
            const __m256i taps = _mm256_shuffle_epi8(_mm256_set_m128i(pair(i + j + 4), pair(i + j)), interleave);
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 4 * j * 16));
            sums[j] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(taps, w), round), kTwoTapShift);
        }
        const __m256i pixels0145 = _mm256_packs_epi32(sums[0], sums[1]);
        const __m256i pixels2367 = _mm256_packs_epi32(sums[2], sums[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(pixels0145, pixels2367, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                            _mm256_permute2x128_si256(pixels0145, pixels2367, 0x31));
    }
}

// Eight outputs per step: lane 0 of accumulator j holds output j, lane 1
// output j + 4, so the final packs come out in order.
void HorizontalC4_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t*,
                       int pairCount, uint8_t* dst, int first, int last)
{
    // Two pixels of four channels become four (tap 0, tap 1) pairs.
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                                0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i round = _mm256_set1_epi32(1 << (kHorizontalShift - 1));
    for (int i = first; i < last; i += kGroup, dst += 4 * kGroup) {
        const int32_t* s = starts + i;
        const int32_t* groupPairs = pairs + static_cast<int64_t>(i / kGroup) * pairCount * kGroup;
        __m256i acc[4] = {round, round, round, round};
        for (int p = 0; p < pairCount; ++p) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupPairs + p * kGroup));
            const __m256i wj[4] = {_mm256_shuffle_epi32(w, 0x00), _mm256_shuffle_epi32(w, 0x55),
                                   _mm256_shuffle_epi32(w, 0xaa), _mm256_shuffle_epi32(w, 0xff)};
            for (int j = 0; j < 4; ++j) {
                const __m128i lo = Load128(row + 4 * (static_cast<int64_t>(s[j]) + 2 * p));
                const __m128i hi = Load128(row + 4 * (static_cast<int64_t>(s[j + 4]) + 2 * p));
                const __m256i taps = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), interleave);
                acc[j] = _mm256_add_epi32(acc[j], _mm256_madd_epi16(taps, wj[j]));
            }
        }
        for (__m256i& a : acc)
            a = _mm256_srai_epi32(a, kHorizontalShift);
        const __m256i out01 = _mm256_packs_epi32(acc[0], acc[1]);
        const __m256i out23 = _mm256_packs_epi32(acc[2], acc[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(out01, out23));
    }
}

void HorizontalC1_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t*,
                       int pairCount, uint8_t* dst, int first, int last)
{
    const __m256i round = _mm256_set1_epi32(1 << (kHorizontalShift - 1));
    const int* base = reinterpret_cast<const int*>(row);
    for (int i = first; i < last; i += kGroup, dst += kGroup) {
        const int32_t* groupPairs = pairs + static_cast<int64_t>(i / kGroup) * pairCount * kGroup;
        __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts + i));
        __m256i acc = round;
        for (int p = 0; p < pairCount; ++p) {
            // Each gathered int32 is the two samples of one output's pair.
            const __m256i taps = _mm256_i32gather_epi32(base, at, 2);
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupPairs + p * kGroup));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(taps, w));
            at = _mm256_add_epi32(at, _mm256_set1_epi32(2));
        }
        acc = _mm256_srai_epi32(acc, kHorizontalShift);
        const __m256i words = _mm256_packs_epi32(acc, acc);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i out = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
    }
}

const RowKernels kAvx2Kernels = {"avx2",
                                 Vertical_AVX2,
                                 16,
                                 {HorizontalC1_AVX2, kGroup},
                                 {HorizontalC4_AVX2, kGroup},
                                 {},
                                 {},
                                 {TwoTapHorizontalC4_AVX2, TwoTapVertical_AVX2, nullptr, 8},
                                 {}};

} // namespace rkit::detail
