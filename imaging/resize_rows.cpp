// Portable row kernels: the reference the vector kernels match bit for bit,
// and the path for leftover columns.
#include <algorithm>

#include "ResizeRows.h"
#include "ResizeSpec.h"

namespace rkit::detail {
namespace {

void Vertical_C(const uint8_t* const* rows, const int32_t* pairs, int pairCount, int16_t* out,
                int first, int last)
{
    for (int i = first; i < last; ++i) {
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
    for (int i = first; i < last; ++i, dst += Channels) {
        const int16_t* taps = row + static_cast<int64_t>(starts[i]) * Channels;
        for (int c = 0; c < Channels; ++c) {
            int32_t sum = 1 << (kHorizontalShift - 1);
            for (int p = 0; p < pairCount; ++p) {
                const int32_t pair = PairAt(pairs, pairCount, i, p);
                sum += taps[2 * p * Channels + c] * LowWeight(pair)
                       + taps[(2 * p + 1) * Channels + c] * HighWeight(pair);
            }
            dst[c] = static_cast<uint8_t>(std::clamp(sum >> kHorizontalShift, 0, 255));
        }
    }
}

} // namespace

const RowKernels kPortableKernels = {"c", Vertical_C, 1, {Horizontal_C<1>, 1}, {Horizontal_C<4>, 1}, {}, {}};

} // namespace rkit::detail
