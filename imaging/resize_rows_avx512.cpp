// AVX-512 row kernels; same arithmetic as resize_rows.cpp. The horizontal
// ones pick every output's taps out of one 64-byte load with a word
// permutation from the window tables. The VBMI set adds its two-tap
// horizontal kernel from resize_rows_avx512vbmi.cpp.
#include <immintrin.h>

#include <algorithm>

#include "imaging/ResizeRows.h"
#include "imaging/ResizeSpec.h"

namespace imaging::rkit::detail {
namespace {

__m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
__m512i Load512(const void* p) { return _mm512_loadu_si512(p); }

void VerticalTwoTaps_AVX512(const uint8_t* top, const uint8_t* bottom, int16_t w1, int16_t* out, int first, int last)
{
    // a * 64 + round((b - a) * w1 / 2^8): the general sum when w0 + w1 is one.
    const __m512i weight = _mm512_set1_epi16(w1);
    for (int i = first; i < last; i += 32) {
        const __m512i a = _mm512_cvtepu8_epi16(Load256(top + i));
        const __m512i b = _mm512_cvtepu8_epi16(Load256(bottom + i));
        const __m512i step = _mm512_mulhrs_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 7), weight);
        _mm512_storeu_si512(out + i, _mm512_add_epi16(_mm512_slli_epi16(a, kInterBits), step));
    }
}

void Vertical_AVX512(const uint8_t* const* rows, const int32_t* pairs, int pairCount, int16_t* out, int first,
                     int last)
{
    if (pairCount == 1 && LowWeight(pairs[0]) + HighWeight(pairs[0]) == 1 << kWeightBits) {
        VerticalTwoTaps_AVX512(rows[0], rows[1], HighWeight(pairs[0]), out, first, last);
        return;
    }
    const __m512i round = _mm512_set1_epi32(1 << (kVerticalShift - 1));
    for (int i = first; i < last; i += 32) {
        __m512i lo = round, hi = round;
        for (int p = 0; p < pairCount; ++p) {
            const __m512i a = _mm512_cvtepu8_epi16(Load256(rows[2 * p] + i));
            const __m512i b = _mm512_cvtepu8_epi16(Load256(rows[2 * p + 1] + i));
            const __m512i w = _mm512_set1_epi32(pairs[p]);
            lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w));
            hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w));
        }
        _mm512_storeu_si512(out + i, _mm512_packs_epi32(_mm512_srai_epi32(lo, kVerticalShift),
                                                        _mm512_srai_epi32(hi, kVerticalShift)));
    }
}

// Sixteen int32 sums to bytes, clamped to 0..255.
__m128i ToBytes(__m512i sums)
{
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(_mm512_srai_epi32(sums, kHorizontalShift), _mm512_setzero_si512()));
}

// Sixteen outputs per step, one window.
void HorizontalC1Windowed_AVX512(const int16_t* row, const int32_t* starts, const int32_t* pairs,
                                 const int16_t* windows, int pairCount, uint8_t* dst, int first, int last)
{
    const __m512i round = _mm512_set1_epi32(1 << (kHorizontalShift - 1));
    for (int i = first; i < last; i += kC1WindowOutputs, dst += kC1WindowOutputs) {
        const int16_t* base = row + starts[i];
        const __m512i indices = Load512(windows + i / kC1WindowOutputs * (kWindowBytes / 2));
        const int32_t* groupA = pairs + static_cast<int64_t>(i / kGroup) * pairCount * kGroup;
        const int32_t* groupB = groupA + pairCount * kGroup;
        __m512i acc = round;
        for (int p = 0; p < pairCount; ++p) {
            const __m512i taps = _mm512_permutexvar_epi16(indices, Load512(base + 2 * p));
            const __m512i w = _mm512_inserti64x4(_mm512_castsi256_si512(Load256(groupA + p * kGroup)),
                                                 Load256(groupB + p * kGroup), 1);
            acc = _mm512_add_epi32(acc, _mm512_madd_epi16(taps, w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), ToBytes(acc));
    }
}

// Eight outputs: two windows of four, each output's four channels in a
// 128-bit lane. OnePair lets the compiler drop the tap loop for linear.
template <bool OnePair>
void HorizontalC4Windowed(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t* windows,
                          int pairCount, uint8_t* dst, int first, int last)
{
    const __m512i round = _mm512_set1_epi32(1 << (kHorizontalShift - 1));
    // Each output's weight pair to its four channels.
    const __m512i spreadLo = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i spreadHi = _mm512_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 0, 0, 0, 0, 0, 0, 0, 0);
    constexpr int lanes = kWindowBytes / 2;
    if (OnePair)
        pairCount = 1;
    for (int i = first; i < last; i += kGroup, dst += 4 * kGroup) {
        const int16_t* baseLo = row + static_cast<int64_t>(starts[i]) * 4;
        const int16_t* baseHi = row + static_cast<int64_t>(starts[i + 4]) * 4;
        const int16_t* window = windows + static_cast<int64_t>(i / kC4WindowOutputs) * lanes;
        const __m512i indicesLo = Load512(window);
        const __m512i indicesHi = Load512(window + lanes);
        const int32_t* groupPairs = pairs + static_cast<int64_t>(i / kGroup) * pairCount * kGroup;
        __m512i accLo = round, accHi = round;
        for (int p = 0; p < pairCount; ++p) {
            const __m512i w = _mm512_castsi256_si512(Load256(groupPairs + p * kGroup));
            const __m512i tapsLo = _mm512_permutexvar_epi16(indicesLo, Load512(baseLo + 8 * p));
            const __m512i tapsHi = _mm512_permutexvar_epi16(indicesHi, Load512(baseHi + 8 * p));
            accLo = _mm512_add_epi32(accLo, _mm512_madd_epi16(tapsLo, _mm512_permutexvar_epi32(spreadLo, w)));
            accHi = _mm512_add_epi32(accHi, _mm512_madd_epi16(tapsHi, _mm512_permutexvar_epi32(spreadHi, w)));
        }
        // Packing leaves output k in dword 0 of lane k and output k + 4 in
        // dword 1; one permutation puts the eight in order.
        const __m512i words = _mm512_packs_epi32(_mm512_srai_epi32(accLo, kHorizontalShift),
                                                 _mm512_srai_epi32(accHi, kHorizontalShift));
        const __m512i bytes = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(words, words));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_castsi512_si256(bytes));
    }
}

void HorizontalC4Windowed_AVX512(const int16_t* row, const int32_t* starts, const int32_t* pairs,
                                 const int16_t* windows, int pairCount, uint8_t* dst, int first, int last)
{
    (pairCount == 1 ? HorizontalC4Windowed<true> : HorizontalC4Windowed<false>)(row, starts, pairs, windows,
                                                                              pairCount, dst, first, last);
}

// Sixteen pixels per step. Packing two rows of output order leaves pixel
// pairs (2k, 2k + 1) and (8 + 2k, 9 + 2k) in lane k, and one permutation
// puts them in order; rows in the VBMI horizontal kernel's order (see
// resize_rows_avx512vbmi.cpp) pack straight into order.
template <bool PackOrder>
__m512i TwoTapBytes(__m512i first, __m512i second)
{
    const __m512i round = _mm512_set1_epi16(1 << (15 - kTwoTapBits)); // mulhrs by it: a rounding shift
    const __m512i bytes = _mm512_packus_epi16(_mm512_mulhrs_epi16(first, round), _mm512_mulhrs_epi16(second, round));
    return PackOrder ? bytes : _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), bytes);
}

__m512i TwoTapBlend(__m512i a, __m512i difference, __m512i weight)
{
    return _mm512_add_epi16(a, _mm512_mulhrs_epi16(difference, weight));
}

// Stores one row's steps of 64 bytes. Streaming stores need whole aligned
// lines: each takes the end of one step and the start of the next; the part
// of the first step before the first such line and the part of the last
// step after the last one are stored with masks, into lines of their own
// (on an aligned row, none).
// Streaming needs a 4-byte aligned row of two steps at least; the caller
// fences.
class TwoTapRowWriter
{
public:
    TwoTapRowWriter(uint8_t* dst, int count, bool stream)
        : m_dst(dst), m_count(count), m_stream(stream && count >= 32 && reinterpret_cast<uintptr_t>(dst) % 4 == 0)
    {
        m_shift = static_cast<int>(reinterpret_cast<uintptr_t>(dst) & 63) / 4;
        m_join = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                  _mm512_set1_epi32(16 - m_shift));
        m_previous = _mm512_setzero_si512();
    }

    void Put(int j, __m512i pixels)
    {
        if (!m_stream) {
            _mm512_storeu_si512(m_dst + j, pixels);
        } else if (j == 0 && m_shift != 0) {
            _mm512_mask_storeu_epi32(m_dst, static_cast<__mmask16>((1u << (16 - m_shift)) - 1), pixels);
        } else {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(m_dst - 4 * m_shift + j),
                                _mm512_permutex2var_epi32(m_previous, m_join, pixels));
        }
        m_previous = pixels;
    }

    void Finish()
    {
        if (m_stream)
            _mm512_mask_storeu_epi32(m_dst - 4 * m_shift + 4 * m_count, static_cast<__mmask16>((1u << m_shift) - 1),
                                     _mm512_permutex2var_epi32(m_previous, m_join, m_previous));
    }

private:
    uint8_t* m_dst;
    int m_count;
    bool m_stream;
    int m_shift;
    __m512i m_join;
    __m512i m_previous;
};

// Without Blend the lower row has no weight: a + ((b - a) * 0 + 2^14 >> 15)
// is a.
template <bool PackOrder, bool Blend>
void TwoTapVerticalRow(const int16_t* top, const int16_t* bottom, __m512i weight, uint8_t* dst, int count,
                       bool stream)
{
    TwoTapRowWriter out(dst, count, stream);
    for (int j = 0; j < 4 * count; j += 64) {
        __m512i v[2];
        for (int h = 0; h < 2; ++h) {
            const __m512i a = Load512(top + j + 32 * h);
            v[h] = Blend ? TwoTapBlend(a, _mm512_sub_epi16(Load512(bottom + j + 32 * h), a), weight) : a;
        }
        out.Put(j, TwoTapBytes<PackOrder>(v[0], v[1]));
    }
    out.Finish();
}

template <bool PackOrder>
void TwoTapVertical(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count, bool stream)
{
    (blend ? TwoTapVerticalRow<PackOrder, true> : TwoTapVerticalRow<PackOrder, false>)(
        top, bottom, _mm512_set1_epi16(blend), dst, count, stream);
}

// Two output rows between the same two rows: one load and subtraction for
// both.
template <bool PackOrder>
void TwoTapVerticalPair(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA, int16_t blendB,
                        uint8_t* dstB, int count, bool stream)
{
    const __m512i weightA = _mm512_set1_epi16(blendA), weightB = _mm512_set1_epi16(blendB);
    TwoTapRowWriter outA(dstA, count, stream), outB(dstB, count, stream);
    for (int j = 0; j < 4 * count; j += 64) {
        __m512i a[2], d[2];
        for (int h = 0; h < 2; ++h) {
            a[h] = Load512(top + j + 32 * h);
            d[h] = _mm512_sub_epi16(Load512(bottom + j + 32 * h), a[h]);
        }
        outA.Put(j, TwoTapBytes<PackOrder>(TwoTapBlend(a[0], d[0], weightA), TwoTapBlend(a[1], d[1], weightA)));
        outB.Put(j, TwoTapBytes<PackOrder>(TwoTapBlend(a[0], d[0], weightB), TwoTapBlend(a[1], d[1], weightB)));
    }
    outA.Finish();
    outB.Finish();
}

} // namespace

const RowKernels kAvx512Kernels = {"avx512",
                                   Vertical_AVX512,
                                   32,
                                   {HorizontalC1_AVX2, kGroup},
                                   {HorizontalC4_AVX2, kGroup},
                                   {HorizontalC1Windowed_AVX512, kC1WindowOutputs},
                                   {HorizontalC4Windowed_AVX512, kGroup},
                                   {TwoTapHorizontalC4_AVX2, TwoTapVertical<false>, TwoTapVerticalPair<false>, 16},
                                   {}};

const RowKernels kAvx512VbmiKernels = {"avx512vbmi",
                                       Vertical_AVX512,
                                       32,
                                       {HorizontalC1_AVX2, kGroup},
                                       {HorizontalC4_AVX2, kGroup},
                                       {HorizontalC1Windowed_AVX512, kC1WindowOutputs},
                                       {HorizontalC4Windowed_AVX512, kGroup},
                                       {TwoTapHorizontalC4_AVX2, TwoTapVertical<false>, TwoTapVerticalPair<false>, 16},
                                       {TwoTapHorizontalC4_VBMI, TwoTapVertical<true>, TwoTapVerticalPair<true>, kTwoTapBlock}};

} // namespace imaging::rkit::detail
