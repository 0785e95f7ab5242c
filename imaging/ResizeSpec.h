#pragma once
// Layout of a prepared specification, private to the kit. Everything after
// the header is reached by byte offsets from the block's start, so
// the block can be moved or copied as it stands.
#include <cstdint>

#include "imaging/ImageSize.h"
#include "imaging/ResizeKit.h"

namespace imaging::rkit {

namespace detail {

// Weights are 14-bit fixed point (1.0 = 16384); the row buffer between the
// vertical and the horizontal pass keeps 6 fraction bits in 16-bit values.
constexpr int kWeightBits = 14;
constexpr int kInterBits = 6;
constexpr int kVerticalShift = kWeightBits - kInterBits;
constexpr int kHorizontalShift = kWeightBits + kInterBits;
// Weights come in groups of this many outputs so a vector kernel loads one
// pair of taps for a whole group at once.
constexpr int kGroup = 8;

// One direction of the resize. For output i the filter reads the source
// samples start[i] .. start[i] + 2 * pairs - 1, all inside the source except
// possibly the last one, whose weight is then 0. Tap pairs are two int16
// weights in one int32 (low half first), stored [group][pair][kGroup].
// Nearest neighbour has no weights (pairs 0): start[i] is the sample.
struct Axis
{
    int32_t srcLen;
    int32_t dstLen;
    int32_t pairs;
    uint32_t startOffset;
    uint32_t weightOffset;
};

// Window tables let a kernel pick the taps of several outputs from one
// 64-byte load of the row: per block of outputs, 32 int16 indices of row
// samples relative to the block's first start (sample * channels + channel),
// in the order the kernel multiplies them: for each output (and channel) the
// pair (tap 2p, tap 2p + 1), to be added to 2p samples further on.
constexpr int kWindowBytes = 64;
constexpr int kC1WindowOutputs = 16;
constexpr int kC4WindowOutputs = 4;

// The two-tap path for four channels (a pair of weights summing to one in
// each direction) filters each source row it needs horizontally once, into
// 16-bit values with kTwoTapBits fraction bits, and blends two such rows per
// output row. Its table describes each block of kTwoTapBlock outputs, taken
// in kTwoTapOrder, by a pattern: 256 bytes of byte indices into a 128-byte
// window of the source row from the block's first start (for each tap its
// channel byte, then a byte the kernel zeroes, making 16-bit lanes), then
// 256 bytes of weight pairs, one per output channel. Blocks with equal
// patterns share one, which for the usual ratios keeps the patterns few
// enough to stay in the first-level cache. The table starts with int32s:
// the period, non-zero when the patterns of blocks [begin, end) repeat
// every period blocks, at most kTwoTapPeriodMax (the edges, where the
// filter folds, may differ); begin; end; then each block's pattern offset
// from the table's start.
constexpr int kTwoTapBits = 6;
constexpr int kTwoTapShift = kWeightBits - kTwoTapBits;
constexpr int kTwoTapBlock = 16;
constexpr int kTwoTapIndexBytes = 256;
constexpr int kTwoTapPatternBytes = 512;
constexpr int kTwoTapWindowBytes = 128;
constexpr int kTwoTapPeriodMax = 3;
// Every fourth output: a 64-byte quarter of the table holds outputs j, j + 4,
// j + 8 and j + 12, and outputs j and j + 4 sit side by side.
constexpr int kTwoTapOrder[kTwoTapBlock] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// Lane tables, for kernels whose byte shuffles reach only within a 16-byte
// lane, each lane loading from its own output's start. One plane: per lane
// of kC1LaneOutputs outputs, 16 shuffle control bytes picking each output's
// (tap 2p, tap 2p + 1) int16 pair from the 8 samples from the lane's first
// start on (the load for pair p starts 2p samples further on).
constexpr int kC1LaneOutputs = 4;
// The two-tap path, four channels: steps of kTwoTapLaneStep outputs, each
// two 32-byte vectors whose lanes hold two outputs: the first vector
// outputs 0-1 and 4-5, the second 2-3 and 6-7, the order in which packing
// the two vectors' results to bytes puts the eight in order. Per step, the
// two vectors' shuffle controls (from the 16 bytes at each lane's first
// output's start, for each output channel the byte pair (tap 0, tap 1)),
// then their weights: for each output channel, twice the tap 1 weight (an
// output with all its weight on tap 1 reads that tap twice, with weight 0).
// The table starts with a header of int32s: the period, non-zero when the
// steps [begin, end) repeat every period steps, at most
// kTwoTapLanePeriodMax; begin; end.
constexpr int kTwoTapLaneStep = 8;
constexpr int kTwoTapLaneHeaderBytes = 64;
constexpr int kTwoTapLanePeriodMax = 3;
constexpr int kTwoTapLaneStepBytes = 128;
constexpr int kTwoTapLaneOrder[kTwoTapLaneStep] = {0, 1, 4, 5, 2, 3, 6, 7};

constexpr uint32_t kSpecMagic = 0x5a525331; // "ZRS1"

} // namespace detail

struct Spec
{
    uint32_t magic;
    int32_t interpolation;
    int32_t antialias;
    uint32_t bytes;
    detail::Axis x;
    detail::Axis y;
    uint32_t c1Windows; // offsets of the horizontal window tables; 0 where
    uint32_t c4Windows; // some block's taps do not fit in one load
    uint32_t twoTapC4;  // offset of the two-tap table; 0 where that path does not apply
    uint32_t twoTapWindows; // non-zero when every block's taps fit in its window
    uint32_t c1Lanes;     // offsets of the lane tables; 0 where some lane's
    uint32_t twoTapLanes; // taps do not fit (or no two-tap table)
};

namespace detail {

inline const int32_t* Starts(const Spec* spec, const Axis& axis)
{
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(spec) + axis.startOffset);
}

inline const int32_t* Pairs(const Spec* spec, const Axis& axis)
{
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(spec) + axis.weightOffset);
}

inline const uint8_t* TwoTapTable(const Spec* spec)
{
    return spec->twoTapC4 ? reinterpret_cast<const uint8_t*>(spec) + spec->twoTapC4 : nullptr;
}

inline const uint8_t* TwoTapPattern(const uint8_t* table, int firstOutput)
{
    return table + reinterpret_cast<const int32_t*>(table)[3 + firstOutput / kTwoTapBlock];
}

struct TwoTapPeriodic
{
    int32_t period;
    int32_t begin;
    int32_t end;
};

inline TwoTapPeriodic TwoTapPeriods(const uint8_t* table)
{
    const auto* header = reinterpret_cast<const int32_t*>(table);
    return {header[0], header[1], header[2]};
}

inline const uint8_t* Lanes(const Spec* spec, uint32_t offset)
{
    return offset ? reinterpret_cast<const uint8_t*>(spec) + offset : nullptr;
}

inline const int16_t* Windows(const Spec* spec, uint32_t offset)
{
    return offset ? reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(spec) + offset) : nullptr;
}

// The pair p of output i in the grouped layout.
inline int32_t PairAt(const int32_t* pairs, int pairCount, int i, int p)
{
    return pairs[(static_cast<int64_t>(i / kGroup) * pairCount + p) * kGroup + i % kGroup];
}

inline int16_t LowWeight(int32_t pair) { return static_cast<int16_t>(pair & 0xffff); }
inline int16_t HighWeight(int32_t pair) { return static_cast<int16_t>(static_cast<uint32_t>(pair) >> 16); }

} // namespace detail
} // namespace imaging::rkit
