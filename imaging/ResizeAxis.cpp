/*
 * Builds each axis's resampling data inside one byte buffer, spec. LayoutAxis reserves two
 * 64-byte-aligned areas for an axis: one start per output, and fixed-point weights packed two taps
 * to an int32 and grouped kGroup outputs at a time. BuildNearestAxis, BuildSuperAxis and
 * BuildFilteredAxis fill those areas; the nearest builder writes starts only. The window, C1-lane,
 * two-tap-lane and two-tap builders read the filled starts and weights, so they need the axis
 * built first. They turn them into shuffle indices and deduplicated patterns, and return false
 * when an output's taps fall outside their fixed window.
 */
#include "imaging/ResizeAxis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace imaging::rkit::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Weight 1 in fixed point; the super and filtered builders make each output's weights add up to
// exactly this.
constexpr int32_t kOne = 1 << kWeightBits;

int Radius(const Filter& filter)
{
    switch (filter.kind) {
    case Filter::Triangle: return 1;
    case Filter::Cubic: return 2;
    // Lanczos reaches as many samples as it has lobes; the other kinds have fixed radii.
    case Filter::Lanczos: return filter.lobes;
    }
    return 1;
}

double Sinc(double x)
{
    // sin(πx)/(πx) is 0/0 at 0, so its limit 1 is returned.
    if (x == 0.0)
        return 1.0;
    return std::sin(kPi * x) / (kPi * x);
}

double Evaluate(const Filter& filter, double x)
{
    const double ax = std::fabs(x);
    switch (filter.kind) {
    case Filter::Triangle:
        return ax < 1.0 ? 1.0 - ax : 0.0;
    case Filter::Cubic: {
        // Mitchell-Netravali family.
        const double b = filter.b, c = filter.c;
        // At |x| = 0 this piece gives (6 - 2b) / 6, which is 1 only for b = 0. At |x| = 1 both
        // pieces give b / 6, so the curve joins.
        if (ax < 1.0)
            return ((12 - 9 * b - 6 * c) * ax * ax * ax + (-18 + 12 * b + 6 * c) * ax * ax + (6 - 2 * b)) / 6;
        if (ax < 2.0)
            return ((-b - 6 * c) * ax * ax * ax + (6 * b + 30 * c) * ax * ax + (-12 * b - 48 * c) * ax
                    + (8 * b + 24 * c)) / 6;
        return 0.0;
    }
    case Filter::Lanczos:
        // The sinc is windowed by a sinc stretched over the lobes and cut off at |x| = lobes.
        return ax < filter.lobes ? Sinc(x) * Sinc(x / filter.lobes) : 0.0;
    }
    return 0.0;
}

int32_t* MutableStarts(uint8_t* spec, const Axis& axis)
{
    return reinterpret_cast<int32_t*>(spec + axis.startOffset);
}

int32_t* MutablePairs(uint8_t* spec, const Axis& axis)
{
    return reinterpret_cast<int32_t*>(spec + axis.weightOffset);
}

// Outputs are rounded up to whole groups, and the padding outputs get starts and weights too.
int64_t Groups(int32_t dstLen) { return (static_cast<int64_t>(dstLen) + kGroup - 1) / kGroup; }

// Writes output i's weights (one per stored tap, the rest 0) into the
// grouped pair table.
class WeightWriter
{
public:
    // Zeroing all of output i's pairs first leaves 0 in any slot that no tap reaches, including
    // every slot of a padding output.
    WeightWriter(int32_t* pairs, int pairCount, int i)
        : m_pairs(pairs), m_pairCount(pairCount), m_i(i)
    {
        for (int p = 0; p < pairCount; ++p)
            Slot(p) = 0;
    }

    // Tap 2p goes to the low half of pair p and tap 2p + 1 to the high half. Adding instead of
    // storing lets folded edge taps pile onto one sample.
    void Add(int tap, int32_t weight)
    {
        int32_t& slot = Slot(tap / 2);
        int32_t low = LowWeight(slot), high = HighWeight(slot);
        (tap % 2 ? high : low) += weight;
        slot = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)
                                    | static_cast<uint16_t>(low));
    }

private:
    int32_t& Slot(int p)
    {
        // The order is group, then pair, then output within the group, so one pair of kGroup
        // neighbouring outputs is contiguous. Were kGroup 8, pair 1 of 3 for output 10 would sit
        // at (1 * 3 + 1) * 8 + 2 = 34.
        return m_pairs[(static_cast<int64_t>(m_i / kGroup) * m_pairCount + p) * kGroup + m_i % kGroup];
    }

    int32_t* m_pairs;
    int m_pairCount;
    int m_i;
};

// Where output i's stored window starts: the folded window pushed back
// inside the source, one sample earlier when the pair padding would reach
// past the end and there is room for it.
int32_t StoredStart(int64_t rawStart, int64_t foldedTaps, int pairCount, int32_t srcLen)
{
    // Example: srcLen 10, three folded taps in two pairs, raw start 8. The clamp gives 7, and 7 +
    // 4 > 10 moves it to 6, so the four slots read samples 6 to 9, with slot 0 weighted 0.
    int64_t start = std::clamp<int64_t>(rawStart, 0, srcLen - foldedTaps);
    if (start + 2 * pairCount > srcLen && start > 0)
        --start;
    return static_cast<int32_t>(start);
}

// Writes a periodic table's header for count items (blocks or steps): the
// shortest period, up to periodMax, of the items between the first and the
// last (the edges may differ), or 0; then where that run begins and ends.
// same(a, b) tells whether items a and b are alike.
template <typename Same>
void WritePeriod(int32_t* header, int64_t count, int periodMax, const Same& same)
{
    // The first and last items are left out. With a count of 2 or less there are no inner items to
    // compare, so the period stays 0 and header[2] is 1.
    const int64_t begin = 1, end = count - 1;
    header[0] = 0;
    header[1] = static_cast<int32_t>(begin);
    header[2] = static_cast<int32_t>(std::max(begin, end));
    // Periods are tried from 1 up, so the shortest that fits wins. With count 10, period 2 needs
    // items 3 to 8 to equal items 1 to 6.
    for (int32_t period = 1; period <= periodMax && header[0] == 0; ++period) {
        bool repeats = end - begin >= period;
        for (int64_t item = begin + period; item < end && repeats; ++item)
            repeats = same(item, item - period);
        if (repeats)
            header[0] = period;
    }
}

} // namespace

int64_t FilteredTaps(const Filter& filter, bool antialias, int32_t srcLen, int32_t dstLen)
{
    const int64_t radius = Radius(filter);
    if (antialias && srcLen > dstLen)
        return (2 * radius * srcLen + dstLen - 1) / dstLen;
    return 2 * radius;
}

int64_t SuperTaps(int32_t srcLen, int32_t dstLen)
{
    // An output spans src/dst samples and can straddle one more: 10 to 3 gives 4 + 1 = 5.
    return (static_cast<int64_t>(srcLen) + dstLen - 1) / dstLen + 1;
}

int64_t StoredPairs(int64_t taps, int32_t srcLen)
{
    // Folding keeps at most srcLen distinct samples, two per pair: 14 taps on a 5-sample source
    // need 3 pairs.
    return (std::min<int64_t>(taps, srcLen) + 1) / 2;
}

int64_t LayoutAxis(Axis& axis, int32_t srcLen, int32_t dstLen, int64_t pairs, int64_t offset)
{
    const int64_t groups = Groups(dstLen);
    const int64_t startBytes = groups * kGroup * 4;
    const int64_t weightBytes = groups * pairs * kGroup * 4;
    const int64_t end = offset + ((startBytes + 63) & ~63) + ((weightBytes + 63) & ~63);
    // Offsets are kept in 32 bits. On overflow -1 is returned before axis is touched.
    if (end > std::numeric_limits<int32_t>::max())
        return -1;
    axis.srcLen = srcLen;
    axis.dstLen = dstLen;
    axis.pairs = static_cast<int32_t>(pairs);
    axis.startOffset = static_cast<uint32_t>(offset);
    axis.weightOffset = static_cast<uint32_t>(offset + ((startBytes + 63) & ~63));
    return end;
}

int64_t WindowTableBytes(int32_t dstLen, int outputsPerWindow)
{
    return (static_cast<int64_t>(dstLen) + outputsPerWindow - 1) / outputsPerWindow * kWindowBytes;
}

// For each block of outputsPerWindow outputs, writes int16 indices for taps 0 and 1 of each
// channel among the interleaved samples, counted from the block's first start. For example, 3
// channels, relative 2, channel 1, tap 1 gives (2 + 1) * 3 + 1 = 10.
bool BuildWindows(const Axis& axis, uint8_t* spec, uint32_t offset, int outputsPerWindow, int channels)
{
    const int32_t* starts = MutableStarts(spec, axis);
    auto* table = reinterpret_cast<int16_t*>(spec + offset);
    const int lanes = kWindowBytes / 2;
    const int64_t blocks = WindowTableBytes(axis.dstLen, outputsPerWindow) / kWindowBytes;
    for (int64_t block = 0; block < blocks; ++block) {
        const int64_t first = block * outputsPerWindow;
        int16_t* indices = table + block * lanes;
        for (int j = 0; j < outputsPerWindow; ++j) {
            const int64_t at = std::min<int64_t>(first + j, axis.dstLen - 1);
            const int64_t relative = starts[at] - starts[first];
            for (int c = 0; c < channels; ++c)
                for (int t = 0; t < 2; ++t) {
                    const int64_t index = (relative + t) * channels + c;
                    if (index >= lanes)
                        return false;
                    indices[(j * channels + c) * 2 + t] = static_cast<int16_t>(index);
                }
        }
    }
    return true;
}

int64_t C1LaneTableBytes(int32_t dstLen)
{
    return (static_cast<int64_t>(dstLen) + kC1LaneOutputs - 1) / kC1LaneOutputs * 16;
}

// One 16-byte control covers each run of kC1LaneOutputs outputs. Tap t selects the two bytes of
// the 16-bit sample at relative + t, so relative 3 picks bytes 6, 7 and 8, 9. Relative may be at
// most 6, keeping both samples within 8.
bool BuildC1Lanes(const Axis& axis, uint8_t* spec, uint32_t offset)
{
    const int32_t* starts = MutableStarts(spec, axis);
    uint8_t* table = spec + offset;
    const int64_t lanes = C1LaneTableBytes(axis.dstLen) / 16;
    for (int64_t lane = 0; lane < lanes; ++lane) {
        const int64_t first = lane * kC1LaneOutputs;
        for (int j = 0; j < kC1LaneOutputs; ++j) {
            const int64_t at = std::min<int64_t>(first + j, axis.dstLen - 1);
            const int64_t relative = starts[at] - starts[first];
            if (relative + 1 >= 8)
                return false;
            for (int t = 0; t < 2; ++t) {
                uint8_t* control = table + lane * 16 + (j * 2 + t) * 2;
                control[0] = static_cast<uint8_t>(2 * (relative + t));
                control[1] = static_cast<uint8_t>(2 * (relative + t) + 1);
            }
        }
    }
    return true;
}

namespace {

int64_t TwoTapLaneSteps(int32_t dstLen) { return (static_cast<int64_t>(dstLen) + kTwoTapLaneStep - 1) / kTwoTapLaneStep; }

} // namespace

int64_t TwoTapLaneTableBytes(int32_t dstLen)
{
    return kTwoTapLaneHeaderBytes + TwoTapLaneSteps(dstLen) * kTwoTapLaneStepBytes;
}

bool BuildTwoTapLanes(const Axis& x, uint8_t* spec, uint32_t offset)
{
    const int32_t* starts = MutableStarts(spec, x);
    const int32_t* pairs = MutablePairs(spec, x);
    // The kernel finds the steps near the row's end from the starts, which
    // must not decrease.
    for (int32_t i = 1; i < x.dstLen; ++i)
        if (starts[i] < starts[i - 1])
            return false;
    const int64_t steps = TwoTapLaneSteps(x.dstLen);
    // The period header comes first and is written last. Each step keeps its byte controls in its
    // first half and its int16 weights in the second.
    uint8_t* table = spec + offset + kTwoTapLaneHeaderBytes;
    for (int64_t step = 0; step < steps; ++step) {
        uint8_t* controls = table + step * kTwoTapLaneStepBytes;
        auto* weights = reinterpret_cast<int16_t*>(controls + kTwoTapLaneStepBytes / 2);
        for (int q = 0; q < kTwoTapLaneStep; ++q) {
            const int64_t first = step * kTwoTapLaneStep + kTwoTapLaneOrder[q & ~1];
            const int64_t at = std::min<int64_t>(step * kTwoTapLaneStep + kTwoTapLaneOrder[q], x.dstLen - 1);
            const int64_t relative = starts[at] - starts[std::min<int64_t>(first, x.dstLen - 1)];
            // Four channel bytes per sample and two samples per output must fit in 16 bytes, so
            // relative is at most 2.
            if ((relative + 2) * 4 > 16)
                return false;
            const int16_t high = HighWeight(PairAt(pairs, 1, static_cast<int>(at), 0));
            // When tap 1 holds the whole weight, both control bytes pick tap 1 and the stored
            // weight is 0. Otherwise taps 0 and 1 are picked and twice tap 1's weight is stored.
            const bool tapOneOnly = high == kOne;
            for (int c = 0; c < 4; ++c) {
                uint8_t* control = controls + q * 8 + 2 * c;
                control[0] = static_cast<uint8_t>((relative + (tapOneOnly ? 1 : 0)) * 4 + c);
                control[1] = static_cast<uint8_t>((relative + 1) * 4 + c);
                weights[q * 4 + c] = static_cast<int16_t>(tapOneOnly ? 0 : 2 * high);
            }
        }
    }
    WritePeriod(reinterpret_cast<int32_t*>(spec + offset), steps, kTwoTapLanePeriodMax, [&](int64_t a, int64_t b) {
        return std::memcmp(table + a * kTwoTapLaneStepBytes, table + b * kTwoTapLaneStepBytes, kTwoTapLaneStepBytes)
               == 0;
    });
    return true;
}

namespace {

int64_t TwoTapBlocks(int32_t dstLen) { return (static_cast<int64_t>(dstLen) + kTwoTapBlock - 1) / kTwoTapBlock; }

// Three header ints plus one offset per block, rounded up to 64 bytes: 30 blocks take 132 bytes,
// rounded to 192.
int64_t TwoTapOffsetBytes(int32_t dstLen) { return ((TwoTapBlocks(dstLen) + 3) * 4 + 63) & ~int64_t{63}; }

// The pattern of the block of outputs from first on; false if its taps
// reach past the window.
bool TwoTapBlockPattern(const Axis& x, const int32_t* starts, const int32_t* pairs, int64_t first, uint8_t* pattern)
{
    auto* weights = reinterpret_cast<int32_t*>(pattern + kTwoTapIndexBytes);
    bool fits = true;
    for (int q = 0; q < kTwoTapBlock; ++q) {
        const int64_t at = std::min<int64_t>(first + kTwoTapOrder[q], x.dstLen - 1);
        const int64_t relative = starts[at] - starts[first];
        // The pattern is still written in full; only the result reports the overflow.
        if ((relative + 2) * 4 > kTwoTapWindowBytes)
            fits = false;
        for (int c = 0; c < 4; ++c) {
            uint8_t* lane = pattern + (q * 4 + c) * 4;
            lane[0] = static_cast<uint8_t>(relative * 4 + c);
            lane[1] = 0;
            lane[2] = static_cast<uint8_t>((relative + 1) * 4 + c);
            lane[3] = 0;
            weights[q * 4 + c] = PairAt(pairs, 1, static_cast<int>(at), 0);
        }
    }
    return fits;
}

} // namespace

int64_t TwoTapTableBytes(int32_t dstLen)
{
    return TwoTapOffsetBytes(dstLen) + TwoTapBlocks(dstLen) * kTwoTapPatternBytes;
}

bool BuildTwoTap(const Axis& x, const Axis& y, uint8_t* spec, uint32_t offset, bool* windowsFit)
{
    // The table is built from x alone. y is only checked to hold single pairs of blending weights.
    if (x.pairs != 1 || y.pairs != 1)
        return false;
    // Weights of 0 to one that sum to one keep the blend inside 16 bits.
    for (const Axis* axis : {&x, &y}) {
        const int32_t* pairs = MutablePairs(spec, *axis);
        for (int32_t i = 0; i < axis->dstLen; ++i) {
            const int32_t pair = PairAt(pairs, 1, i, 0);
            if (LowWeight(pair) < 0 || HighWeight(pair) < 0 || LowWeight(pair) + HighWeight(pair) != kOne)
                return false;
        }
    }
    const int32_t* starts = MutableStarts(spec, x);
    const int32_t* pairs = MutablePairs(spec, x);
    uint8_t* table = spec + offset;
    auto* header = reinterpret_cast<int32_t*>(table);
    int32_t* offsets = header + 3;
    const int64_t patternsAt = TwoTapOffsetBytes(x.dstLen);
    // A block's pattern is looked for among the last few distinct ones,
    // which finds the repeats of any ratio with a short period.
    constexpr int64_t kSearched = 64;
    int64_t patterns = 0;
    *windowsFit = true;
    for (int64_t block = 0; block < TwoTapBlocks(x.dstLen); ++block) {
        // The candidate goes straight into the next free slot. If a match is found it is not
        // counted, and the next block overwrites it. TwoTapTableBytes reserves one pattern per
        // block, which covers the case where every block is distinct.
        uint8_t* pattern = table + patternsAt + patterns * kTwoTapPatternBytes;
        if (!TwoTapBlockPattern(x, starts, pairs, block * kTwoTapBlock, pattern))
            *windowsFit = false;
        int64_t found = patterns;
        for (int64_t k = std::max<int64_t>(0, patterns - kSearched); k < patterns && found == patterns; ++k)
            if (std::memcmp(table + patternsAt + k * kTwoTapPatternBytes, pattern, kTwoTapPatternBytes) == 0)
                found = k;
        if (found == patterns)
            ++patterns;
        offsets[block] = static_cast<int32_t>(patternsAt + found * kTwoTapPatternBytes);
    }
    WritePeriod(header, TwoTapBlocks(x.dstLen), kTwoTapPeriodMax,
                [&](int64_t a, int64_t b) { return offsets[a] == offsets[b]; });
    return true;
}

void BuildNearestAxis(const Axis& axis, uint8_t* spec)
{
    int32_t* starts = MutableStarts(spec, axis);
    const int64_t padded = Groups(axis.dstLen) * kGroup;
    for (int64_t i = 0; i < padded; ++i) {
        // The sample under the output's centre: floor((i + 0.5) * src / dst).
        const int64_t at = std::min<int64_t>(i, axis.dstLen - 1);
        // Example: 3 samples to 2 outputs gives 3 / 4 = 0 and 9 / 4 = 2. Padding outputs repeat
        // the last start.
        starts[i] = static_cast<int32_t>((2 * at + 1) * axis.srcLen / (2 * static_cast<int64_t>(axis.dstLen)));
    }
}

void BuildSuperAxis(const Axis& axis, uint8_t* spec)
{
    // In units of 1/dst of a source sample, output i covers
    // [i * src, (i + 1) * src) and sample j covers [j * dst, (j + 1) * dst);
    // the weights are the overlaps over src, rounded cumulatively so they
    // sum to exactly one.
    int32_t* starts = MutableStarts(spec, axis);
    int32_t* pairs = MutablePairs(spec, axis);
    const int64_t src = axis.srcLen, dst = axis.dstLen;
    const int64_t padded = Groups(axis.dstLen) * kGroup;
    for (int64_t i = 0; i < padded; ++i) {
        WeightWriter writer(pairs, axis.pairs, static_cast<int>(i));
        // Padding comes after output dst - 1, so that start already exists, and the writer has
        // zeroed the weights.
        if (i >= dst) {
            starts[i] = starts[dst - 1];
            continue;
        }
        // Example, 3 samples to 2 outputs: output 0 covers [0, 3) in halves, sample 0 covers [0,
        // 2) and sample 1 covers [2, 4). That gives first 0, last 1, and overlaps 2 and 1.
        const int64_t lo = i * src, hi = (i + 1) * src;
        const int64_t first = lo / dst, last = (hi - 1) / dst;
        const int32_t start = StoredStart(first, last - first + 1, axis.pairs, axis.srcLen);
        starts[i] = start;
        int64_t covered = 0;
        int32_t given = 0;
        for (int64_t j = first; j <= last; ++j) {
            covered += std::min(hi, (j + 1) * dst) - std::max(lo, j * dst);
            // Totals are rounded cumulatively: covered 2 gives round(2/3 of kOne), and covered 3
            // gives exactly kOne. The overlaps always add up to src, so the last total is kOne.
            const int32_t total = static_cast<int32_t>((2 * covered * kOne + src) / (2 * src));
            writer.Add(static_cast<int>(j - start), total - given);
            given = total;
        }
    }
}

void BuildFilteredAxis(const Filter& filter, bool antialias, const Axis& axis, uint8_t* spec,
                       double* scratch)
{
    int32_t* starts = MutableStarts(spec, axis);
    int32_t* pairs = MutablePairs(spec, axis);
    const double scale = static_cast<double>(axis.srcLen) / axis.dstLen;
    // Only a downscale with antialias widens the kernel; an upscale keeps stretch 1.
    const double stretch = antialias ? std::max(scale, 1.0) : 1.0;
    const double support = Radius(filter) * stretch;
    const int64_t taps = FilteredTaps(filter, antialias, axis.srcLen, axis.dstLen);
    const int64_t folded = std::min<int64_t>(taps, axis.srcLen);
    const int64_t padded = Groups(axis.dstLen) * kGroup;
    for (int64_t i = 0; i < padded; ++i) {
        WeightWriter writer(pairs, axis.pairs, static_cast<int>(i));
        if (i >= axis.dstLen) {
            starts[i] = starts[axis.dstLen - 1];
            continue;
        }
        // Output centres map onto source centres.
        const double centre = (i + 0.5) * scale - 0.5;
        // rawStart is the first whole sample above centre - support. For a triangle from 4 to 8
        // samples, output 3 has centre 1.25 and rawStart 1, giving weights 0.75 and 0.25.
        const int64_t rawStart = static_cast<int64_t>(std::floor(centre - support)) + 1;
        auto sample = [&](int64_t k) {
            return Evaluate(filter, (rawStart + k - centre) / stretch);
        };
        double sum = 0.0;
        for (int64_t k = 0; k < taps; ++k) {
            const double v = sample(k);
            // When given, scratch must hold taps values; it spares the second evaluation of each
            // tap.
            if (scratch)
                scratch[k] = v;
            sum += v;
        }
        const int32_t start = StoredStart(rawStart, folded, axis.pairs, axis.srcLen);
        starts[i] = start;
        // Samples beyond the source fold onto the edge sample (edge
        // replication); the running sum is rounded so the weights add up to
        // exactly one.
        double running = 0.0;
        int32_t given = 0;
        for (int64_t k = 0; k < taps; ++k) {
            running += (scratch ? scratch[k] : sample(k)) / sum;
            // Forcing the last total to kOne makes the sum exact. With negative lobes a single
            // weight can be negative.
            const int32_t total = k + 1 == taps ? kOne : static_cast<int32_t>(std::lround(running * kOne));
            // Taps outside the source clamp to the edge sample and add onto its weight.
            const int64_t at = std::clamp<int64_t>(rawStart + k, 0, axis.srcLen - 1);
            writer.Add(static_cast<int>(at - start), total - given);
            given = total;
        }
    }
}

} // namespace imaging::rkit::detail
