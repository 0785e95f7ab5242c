// AVX2 row kernels; same arithmetic as resize_rows.cpp.
#include <immintrin.h>

#include "imaging/ResizeRows.h"
#include "imaging/ResizeSpec.h"

namespace imaging::rkit::detail {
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

} // namespace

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

namespace {

// Walks the tables eight outputs at a time: the lane controls, the starts
// and the grouped weight pairs.
struct C1LaneCursor
{
    const uint8_t* controls;
    const int32_t* starts;
    const int32_t* pairs;
};

// Eight outputs as clamped int32 sums, four per lane; each lane shuffles
// its outputs' tap pairs out of the 8 samples from its first output's
// start (2p further on for pair p). Pairs is the pair count, or 0 for
// pairCount.
template <int Pairs>
[[gnu::always_inline]] inline __m256i LaneSumsC1(const int16_t* row, C1LaneCursor& at, int pairCount)
{
    if (Pairs)
        pairCount = Pairs;
    const __m256i control = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.controls));
    const int16_t* lo = row + at.starts[0];
    const int16_t* hi = row + at.starts[kC1LaneOutputs];
    __m256i acc = _mm256_set1_epi32(1 << (kHorizontalShift - 1));
    for (int p = 0; p < pairCount; ++p) {
        const __m256i samples = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo + 2 * p)),
                                                        Load128(hi + 2 * p), 1);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.pairs + p * kGroup));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(samples, control), w));
    }
    at.controls += 2 * 16;
    at.starts += kGroup;
    at.pairs += pairCount * kGroup;
    return _mm256_srai_epi32(acc, kHorizontalShift);
}

// Thirty-two outputs per step while there are, then eight. Packing four
// vectors of sums leaves each lane's four outputs as one dword, in the
// order lane 0 of each vector, then lane 1; one permutation sorts them.
template <int Pairs>
void HorizontalC1Lanes(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* lanes,
                       int pairCount, uint8_t* dst, int first, int last)
{
    C1LaneCursor at{reinterpret_cast<const uint8_t*>(lanes) + first / kC1LaneOutputs * 16, starts + first,
                    pairs + static_cast<int64_t>(first / kGroup) * pairCount * kGroup};
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = first;
    for (; i + 4 * kGroup <= last; i += 4 * kGroup, dst += 4 * kGroup) {
        const __m256i sums0 = LaneSumsC1<Pairs>(row, at, pairCount);
        const __m256i sums1 = LaneSumsC1<Pairs>(row, at, pairCount);
        const __m256i sums2 = LaneSumsC1<Pairs>(row, at, pairCount);
        const __m256i sums3 = LaneSumsC1<Pairs>(row, at, pairCount);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sums0, sums1), _mm256_packs_epi32(sums2, sums3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permutevar8x32_epi32(bytes, order));
    }
    for (; i < last; i += kGroup, dst += kGroup) {
        const __m256i sums = LaneSumsC1<Pairs>(row, at, pairCount);
        const __m256i words = _mm256_packs_epi32(sums, sums);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i out = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
    }
}

void HorizontalC1Lanes_AVX2(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* lanes,
                            int pairCount, uint8_t* dst, int first, int last)
{
    (pairCount == 1 ? HorizontalC1Lanes<1> : HorizontalC1Lanes<0>)(row, starts, pairs, lanes, pairCount, dst, first,
                                                                  last);
}

} // namespace

const RowKernels kAvx2Kernels = {"avx2",
                                 Vertical_AVX2,
                                 16,
                                 {HorizontalC1_AVX2, kGroup},
                                 {HorizontalC4_AVX2, kGroup},
                                 {},
                                 {},
                                 {TwoTapHorizontalC4_AVX2, TwoTapVertical_AVX2, TwoTapVerticalPair_AVX2, 8},
                                 {},
                                 {HorizontalC1Lanes_AVX2, kGroup},
                                 {TwoTapHorizontalC4Lanes_AVX2, TwoTapVerticalLanes_AVX2,
                                  TwoTapVerticalPairLanes_AVX2, kTwoTapLaneStep}};

} // namespace imaging::rkit::detail
