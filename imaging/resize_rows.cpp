// Portable row kernels: the reference the vector kernels match bit for bit,
// and the path for leftover columns.
#include <algorithm>

#include "imaging/ResizeRows.h"
#include "imaging/ResizeSpec.h"

namespace imaging::rkit::detail {
namespace {

// For each column in [first, last), sums every pair of source rows, rows[2p] and rows[2p + 1],
// weighted by the low and high halves of pairs[p], then scales the sum down and saturates it to
// int16. Columns outside the range are left untouched.
void Vertical_C(const uint8_t* const* rows, const int32_t* pairs, int pairCount, int16_t* out,
                int first, int last)
{
    for (int i = first; i < last; ++i) {
        // Adding half of 2^kVerticalShift before the arithmetic shift rounds to nearest instead of
        // toward minus infinity.
        int32_t sum = 1 << (kVerticalShift - 1);
        for (int p = 0; p < pairCount; ++p)
            sum += rows[2 * p][i] * LowWeight(pairs[p]) + rows[2 * p + 1][i] * HighWeight(pairs[p]);
        out[i] = static_cast<int16_t>(std::clamp(sum >> kVerticalShift, -32768, 32767));
    }
}

template <int Channels>
void Horizontal_C(const int16_t* row, const int32_t* starts, const int32_t* pairs, const int16_t*, int pairCount,
                  uint8_t* dst, int first, int last)
{
    // dst points at output first, not output 0, and moves Channels bytes per output; starts and
    // pairs are still indexed by the absolute i.
    for (int i = first; i < last; ++i, dst += Channels) {
        // starts[i] counts pixels, so it is scaled by Channels and widened to 64 bits. For
        // example, a start of 10 with four channels is element 40.
        const int16_t* taps = row + static_cast<int64_t>(starts[i]) * Channels;
        for (int c = 0; c < Channels; ++c) {
            int32_t sum = 1 << (kHorizontalShift - 1);
            for (int p = 0; p < pairCount; ++p) {
                const int32_t pair = PairAt(pairs, pairCount, i, p);
                // Pair p covers pixels 2p and 2p + 1 from the start, interleaved by channel, so
                // channel c of pixel k is at k * Channels + c.
                sum += taps[2 * p * Channels + c] * LowWeight(pair)
                       + taps[(2 * p + 1) * Channels + c] * HighWeight(pair);
            }
            dst[c] = static_cast<uint8_t>(std::clamp(sum >> kHorizontalShift, 0, 255));
        }
    }
}

void TwoTapHorizontal_C(const uint8_t* row, int32_t srcLen, const int32_t* starts, const int32_t* pairs, const uint8_t*,
                        int16_t* out, int first, int last)
{
    for (int i = first; i < last; ++i, out += 4) {
        const uint8_t* taps = row + static_cast<int64_t>(starts[i]) * 4;
        // A source one pixel wide has no second tap; its weight is 0.
        const uint8_t* second = starts[i] + 1 < srcLen ? taps + 4 : taps;
        const int32_t pair = PairAt(pairs, 1, i, 0);
        for (int c = 0; c < 4; ++c) {
            const int32_t sum = (1 << (kTwoTapShift - 1)) + taps[c] * LowWeight(pair) + second[c] * HighWeight(pair);
            out[c] = static_cast<int16_t>(std::clamp(sum >> kTwoTapShift, -32768, 32767));
        }
    }
}

void TwoTapVertical_C(const int16_t* top, const int16_t* bottom, int16_t blend, uint8_t* dst, int count, bool)
{
    for (int j = 0; j < 4 * count; ++j) {
        // blend is a Q15 fraction. With top 100, bottom 200 and blend 16384: 100 + ((1638400 +
        // 16384) >> 15) = 150.
        const int32_t v = top[j] + (((bottom[j] - top[j]) * blend + (1 << 14)) >> 15);
        dst[j] = static_cast<uint8_t>(std::clamp((v + (1 << (kTwoTapBits - 1))) >> kTwoTapBits, 0, 255));
    }
}

} // namespace

// Slots left empty have no portable kernel.
const RowKernels kPortableKernels = {"c",
                                     Vertical_C,
                                     1,
                                     {Horizontal_C<1>, 1},
                                     {Horizontal_C<4>, 1},
                                     {},
                                     {},
                                     {TwoTapHorizontal_C, TwoTapVertical_C, nullptr, 1},
                                     {}};

} // namespace imaging::rkit::detail
