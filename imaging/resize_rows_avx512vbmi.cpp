// The two-tap horizontal kernel of the AVX-512 set with VBMI and VNNI; same
// arithmetic as resize_rows.cpp. The file is built for those extensions
// (see CMakeLists.txt); the set's other kernels are the AVX-512 ones.
#include <immintrin.h>

#include <algorithm>

#include "imaging/ResizeRows.h"
#include "imaging/ResizeSpec.h"

namespace imaging::rkit::detail {
namespace {

// One block of sixteen pixels: two 64-byte loads from the block's first
// start make the window; each of four byte permutations gathers the
// zero-extended tap pairs of four pixels in the table's order, and a VNNI
// multiply-add sums them with the rounding term. The sums stay below 2^22,
// so bytes 1 and 2 of each are the result: one byte permutation per two
// sums picks them, pixels 4k and 4k + 1 into lane k of the first 64 bytes,
// 4k + 2 and 4k + 3 into lane k of the second, an order that the AVX-512
// two-tap vertical kernels pack straight into order.
struct TwoTapBlockPattern
{
    __m512i indices[4];
    __m512i weights[4];
};

[[gnu::always_inline]] inline TwoTapBlockPattern LoadPattern(const uint8_t* pattern)
{
    TwoTapBlockPattern loaded;
    for (int m = 0; m < 4; ++m) {
        loaded.indices[m] = _mm512_loadu_si512(pattern + 64 * m);
        loaded.weights[m] = _mm512_loadu_si512(pattern + kTwoTapIndexBytes + 64 * m);
    }
    return loaded;
}

// Bytes 1 and 2 of each sum, in the order described above.
[[gnu::always_inline]] inline __m512i MiddleBytes()
{
    static_assert(kTwoTapShift == 8, "the result is bytes 1 and 2 of the sum");
    alignas(64) static constexpr uint8_t kMiddleBytes[64] = {
        1,  2,  5,  6,  9,  10, 13, 14, 65, 66, 69, 70, 73, 74, 77, 78,  17, 18, 21, 22, 25,  26,
        29, 30, 81, 82, 85, 86, 89, 90, 93, 94, 33, 34, 37, 38, 41, 42,  45, 46, 97, 98, 101, 102,
        105, 106, 109, 110, 49, 50, 53, 54, 57, 58, 61, 62, 113, 114, 117, 118, 121, 122, 125, 126};
    return _mm512_load_si512(kMiddleBytes);
}

// Forced inline: out of line, the Windows calling convention would pass
// middleBytes and the pattern through memory on every block.
[[gnu::always_inline]] inline void TwoTapBlock(const uint8_t* row, int64_t rowBytes, int64_t at,
                                               const TwoTapBlockPattern& pattern, __m512i middleBytes, int16_t* out)
{
    const __m512i round = _mm512_set1_epi32(1 << (kTwoTapShift - 1));
    const __mmask64 lowBytes = 0x5555555555555555ull;
    // Well ahead in the row (a prefetch past its end does no harm).
    _mm_prefetch(reinterpret_cast<const char*>(row + at + 1024), _MM_HINT_T0);
    __m512i lo, hi;
    if (rowBytes - at >= kTwoTapWindowBytes) {
        lo = _mm512_loadu_si512(row + at);
        hi = _mm512_loadu_si512(row + at + 64);
    } else {
        // Near the row's end the window stops at the last byte.
        const auto bytes = [](int64_t n) {
            return n >= 64 ? ~__mmask64{0} : n <= 0 ? __mmask64{0} : (__mmask64{1} << n) - 1;
        };
        lo = _mm512_maskz_loadu_epi8(bytes(rowBytes - at), row + at);
        hi = _mm512_maskz_loadu_epi8(bytes(rowBytes - at - 64), row + at + 64);
    }
    __m512i sums[4];
    for (int m = 0; m < 4; ++m) {
        const __m512i taps = _mm512_maskz_permutex2var_epi8(lowBytes, lo, pattern.indices[m], hi);
        sums[m] = _mm512_dpwssd_epi32(round, taps, pattern.weights[m]);
    }
    _mm512_storeu_si512(out, _mm512_permutex2var_epi8(sums[0], middleBytes, sums[1]));
    _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi8(sums[2], middleBytes, sums[3]));
}

// Whole periods of blocks from first on, up to end, with the patterns
// kept in registers; returns where it stopped.
template <int Period>
int TwoTapPeriodBlocks(const uint8_t* row, int64_t rowBytes, const int32_t* starts, const uint8_t* table,
                       int16_t* out, int first, int end)
{
    const __m512i middleBytes = MiddleBytes();
    TwoTapBlockPattern patterns[Period];
    for (int p = 0; p < Period; ++p)
        patterns[p] = LoadPattern(TwoTapPattern(table, first + kTwoTapBlock * p));
    int i = first;
    for (; i + kTwoTapBlock * Period <= end; i += kTwoTapBlock * Period) {
#pragma GCC unroll 4
        for (int p = 0; p < Period; ++p) {
            const int at = i + kTwoTapBlock * p;
            TwoTapBlock(row, rowBytes, static_cast<int64_t>(starts[at]) * 4, patterns[p], middleBytes,
                        out + (at - first) * 4);
        }
    }
    return i;
}

} // namespace

void TwoTapHorizontalC4_VBMI(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t*,
                             const uint8_t* table, int16_t* out, int first, int last)
{
    const int64_t rowBytes = static_cast<int64_t>(srcLen) * 4;
    const __m512i middleBytes = MiddleBytes();
    const TwoTapPeriodic periodic = TwoTapPeriods(table);
    const int begin = std::clamp(periodic.begin * kTwoTapBlock, first, last);
    const int end = std::clamp(periodic.end * kTwoTapBlock, begin, last);
    // Blocks before begin, then whole periods, then the rest.
    int i = first;
    for (; i < last; i += kTwoTapBlock) {
        if (i == begin) {
            switch (periodic.period) {
            case 1: i = TwoTapPeriodBlocks<1>(row, rowBytes, starts, table, out + (i - first) * 4, i, end); break;
            case 2: i = TwoTapPeriodBlocks<2>(row, rowBytes, starts, table, out + (i - first) * 4, i, end); break;
            case 3: i = TwoTapPeriodBlocks<3>(row, rowBytes, starts, table, out + (i - first) * 4, i, end); break;
            default: break;
            }
            if (i == last)
                break;
        }
        TwoTapBlock(row, rowBytes, static_cast<int64_t>(starts[i]) * 4, LoadPattern(TwoTapPattern(table, i)),
                    middleBytes, out + (i - first) * 4);
    }
}

} // namespace imaging::rkit::detail
