// The AVX2 set's two-tap kernels for four channels; same arithmetic as
// resize_rows.cpp. The AVX-512 set shares the horizontal one that reads
// the taps output by output.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "imaging/ResizeRows.h"
#include "imaging/ResizeSpec.h"

namespace imaging::rkit::detail {
namespace {

__m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
__m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// Sixteen rounded 16-bit values per vector to bytes. Packing two vectors
// leaves their lanes' pixel pairs interleaved: in output order that needs
// a lane regrouping, in the lane table's order it is the order.
template <bool LaneOrder>
__m256i TwoTapBytes(__m256i first, __m256i second)
{
    const __m256i round = _mm256_set1_epi16(1 << (15 - kTwoTapBits)); // mulhrs by it: a rounding shift
    const __m256i bytes = _mm256_packus_epi16(_mm256_mulhrs_epi16(first, round), _mm256_mulhrs_epi16(second, round));
    return LaneOrder ? bytes : _mm256_permute4x64_epi64(bytes, 0xd8);
}

__m256i TwoTapBlend(__m256i a, __m256i difference, __m256i weight)
{
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(difference, weight));
}

// Streaming stores need 32-byte aligned rows; others take ordinary ones.
template <bool Stream>
void StoreBytes(uint8_t* dst, __m256i bytes)
{
    if (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), bytes);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), bytes);
}

bool Streams(bool stream, const uint8_t* dst) { return stream && reinterpret_cast<uintptr_t>(dst) % 32 == 0; }

template <bool LaneOrder, bool Stream>
void TwoTapVerticalRow(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count)
{
    const __m256i weight = _mm256_set1_epi16(blend);
    for (int j = 0; j < 4 * count; j += 32) {
        __m256i v[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i a = Load256(top + j + 16 * h);
            v[h] = TwoTapBlend(a, _mm256_sub_epi16(Load256(bottom + j + 16 * h), a), weight);
        }
        StoreBytes<Stream>(dst + j, TwoTapBytes<LaneOrder>(v[0], v[1]));
    }
}

// Two output rows between the same two rows: one load and subtraction for
// both.
template <bool LaneOrder, bool Stream>
void TwoTapVerticalRows(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA, int16_t blendB,
                        uint8_t* dstB, int count)
{
    const __m256i weightA = _mm256_set1_epi16(blendA), weightB = _mm256_set1_epi16(blendB);
    for (int j = 0; j < 4 * count; j += 32) {
        __m256i a[2], d[2];
        for (int h = 0; h < 2; ++h) {
            a[h] = Load256(top + j + 16 * h);
            d[h] = _mm256_sub_epi16(Load256(bottom + j + 16 * h), a[h]);
        }
        StoreBytes<Stream>(dstA + j,
                           TwoTapBytes<LaneOrder>(TwoTapBlend(a[0], d[0], weightA), TwoTapBlend(a[1], d[1], weightA)));
        StoreBytes<Stream>(dstB + j,
                           TwoTapBytes<LaneOrder>(TwoTapBlend(a[0], d[0], weightB), TwoTapBlend(a[1], d[1], weightB)));
    }
}

template <bool LaneOrder>
void TwoTapVertical(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count, bool stream)
{
    (Streams(stream, dst) ? TwoTapVerticalRow<LaneOrder, true>
                          : TwoTapVerticalRow<LaneOrder, false>)(top, bottom, blend, dst, count);
}

template <bool LaneOrder>
void TwoTapVerticalPair(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA, int16_t blendB,
                        uint8_t* dstB, int count, bool stream)
{
    (Streams(stream, dstA) && Streams(stream, dstB)
         ? TwoTapVerticalRows<LaneOrder, true>
         : TwoTapVerticalRows<LaneOrder, false>)(top, bottom, blendA, dstA, blendB, dstB, count);
}

} // namespace

void TwoTapVertical_AVX2(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count,
                         bool stream)
{
    TwoTapVertical<false>(top, bottom, blend, dst, count, stream);
}

void TwoTapVerticalPair_AVX2(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA,
                             int16_t blendB, uint8_t* dstB, int count, bool stream)
{
    TwoTapVerticalPair<false>(top, bottom, blendA, dstA, blendB, dstB, count, stream);
}

void TwoTapVerticalLanes_AVX2(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count,
                              bool stream)
{
    TwoTapVertical<true>(top, bottom, blend, dst, count, stream);
}

void TwoTapVerticalPairLanes_AVX2(const int16_t* top, const int16_t* bottom, int16_t blendA, uint8_t* dstA,
                                  int16_t blendB, uint8_t* dstB, int count, bool stream)
{
    TwoTapVerticalPair<true>(top, bottom, blendA, dstA, blendB, dstB, count, stream);
}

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

namespace {

// One step of the two-tap lane table: per vector, its shuffle controls and
// weights.
struct LaneStep
{
    __m256i controls[2];
    __m256i weights[2];
};

[[gnu::always_inline]] inline LaneStep LoadLaneStep(const uint8_t* step)
{
    return {{Load256(step), Load256(step + 32)},
            {Load256(step + kTwoTapLaneStepBytes / 2), Load256(step + kTwoTapLaneStepBytes / 2 + 32)}};
}

// The 16-byte loads of vector v's two lanes, whose first outputs start at
// s[2v] and s[4 + 2v].
template <typename LoadLane>
[[gnu::always_inline]] inline __m256i LanePixels(const LoadLane& load, const int32_t* s, int v)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load(s[2 * v])), load(s[4 + 2 * v]), 1);
}

// A step's eight outputs (see TwoTapHorizontalC4Lanes_AVX2). Forced
// inline: out of line, the Windows calling convention would pass the
// vectors through memory.
template <typename LoadLane>
[[gnu::always_inline]] inline void LaneStepOutputs(const LoadLane& load, const int32_t* s, const LaneStep& step,
                                                   int16_t* out)
{
    const __m256i tapZero = _mm256_set1_epi16(64);           // byte weights (64, 0)
    const __m256i tapDifference = _mm256_set1_epi16(0x40c0); // byte weights (-64, 64)
    for (int v = 0; v < 2; ++v) {
        const __m256i taps = _mm256_shuffle_epi8(LanePixels(load, s, v), step.controls[v]);
        const __m256i difference = _mm256_maddubs_epi16(taps, tapDifference);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * v),
                            TwoTapBlend(_mm256_maddubs_epi16(taps, tapZero), difference, step.weights[v]));
    }
}

// Far ahead: in a frame stored top down this reaches one to two rows on
// (measured best for 720p and 1080p frames), which from memory the
// caller's prefetch of the next row alone leaves waiting (a prefetch past
// the frame does no harm).
[[gnu::always_inline]] inline void PrefetchAhead(const uint8_t* row, int32_t start)
{
    _mm_prefetch(reinterpret_cast<const char*>(row + int64_t{start} * 4 + 12288), _MM_HINT_T0);
}

// Whole periods of steps from first on, up to end, all of whose loads stay
// in the row, with the steps' tables kept in registers; returns where it
// stopped.
template <int Period>
int LanePeriodSteps(const uint8_t* row, const int32_t* starts, const uint8_t* steps, int16_t* out, int first,
                    int end)
{
    if (first + kTwoTapLaneStep * Period > end)
        return first;
    LaneStep patterns[Period];
    for (int p = 0; p < Period; ++p)
        patterns[p] = LoadLaneStep(steps + static_cast<int64_t>(first / kTwoTapLaneStep + p) * kTwoTapLaneStepBytes);
    const auto load = [row](int32_t start) { return Load128(row + int64_t{start} * 4); };
    int i = first;
    for (; i + kTwoTapLaneStep * Period <= end; i += kTwoTapLaneStep * Period) {
#pragma GCC unroll 3
        for (int p = 0; p < Period; ++p) {
            const int at = i + kTwoTapLaneStep * p;
            PrefetchAhead(row, starts[at]);
            LaneStepOutputs(load, starts + at, patterns[p], out + (at - first) * 4);
        }
    }
    return i;
}

} // namespace

// Eight outputs per step, two vectors of two lanes of two outputs (see
// kTwoTapLaneOrder). A lane shuffles the 16 bytes from its first output's
// start into (tap 0, tap 1) byte pairs; with the weights summing to one,
// (t0 * w0 + t1 * w1 + 2^7) >> 8 is t0 * 64 + ((t1 - t0) * w1 + 2^7 >> 8),
// and the second term is a rounding high multiply of (t1 - t0) * 64 by
// 2 * w1.
void TwoTapHorizontalC4Lanes_AVX2(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t*,
                                  const uint8_t* table, int16_t* out, int first, int last)
{
    // Lanes whose load would pass the row's end read a copy of its last
    // bytes instead.
    const int64_t rowBytes = int64_t{srcLen} * 4;
    const int64_t tailStart = std::max<int64_t>(0, rowBytes - 16);
    alignas(16) uint8_t tail[32] = {};
    std::memcpy(tail, row + tailStart, static_cast<size_t>(rowBytes - tailStart));
    const auto inRow = [row](int32_t start) { return Load128(row + int64_t{start} * 4); };
    const auto nearEnd = [&](int32_t start) {
        const int64_t at = int64_t{start} * 4;
        return at + 16 <= rowBytes ? Load128(row + at) : Load128(tail + (at - tailStart));
    };
    // The starts never decrease (the table is built only where they do
    // not), so a step's last lane tells whether all of its loads stay in
    // the row.
    int safe = last;
    while (safe > first && int64_t{starts[safe - 2]} * 4 + 16 > rowBytes)
        safe -= kTwoTapLaneStep;
    const uint8_t* steps = table + kTwoTapLaneHeaderBytes;
    const auto* header = reinterpret_cast<const int32_t*>(table);
    const int begin = std::clamp(header[1] * kTwoTapLaneStep, first, safe);
    const int end = std::clamp(header[2] * kTwoTapLaneStep, begin, safe);
    int i = first;
    // Steps before begin, then whole periods, then the rest.
    const auto stepsUpTo = [&](int to) {
        for (; i < to; i += kTwoTapLaneStep) {
            const LaneStep step = LoadLaneStep(steps + static_cast<int64_t>(i / kTwoTapLaneStep) * kTwoTapLaneStepBytes);
            int16_t* at = out + (i - first) * 4;
            if (i < safe) {
                PrefetchAhead(row, starts[i]);
                LaneStepOutputs(inRow, starts + i, step, at);
            } else {
                LaneStepOutputs(nearEnd, starts + i, step, at);
            }
        }
    };
    stepsUpTo(begin);
    switch (header[0]) {
    case 1: i = LanePeriodSteps<1>(row, starts, steps, out + (i - first) * 4, i, end); break;
    case 2: i = LanePeriodSteps<2>(row, starts, steps, out + (i - first) * 4, i, end); break;
    case 3: i = LanePeriodSteps<3>(row, starts, steps, out + (i - first) * 4, i, end); break;
    default: break;
    }
    stepsUpTo(last);
}

} // namespace imaging::rkit::detail
