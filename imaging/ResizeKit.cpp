/*
 * Implements the resize kit: a size query, initialisers that lay out and fill a specification
 * block of per-axis tables, and resize entry points that read that block. GetSize runs the same
 * CheckSizes, TablesFor and Layout as Prepare, so the byte counts it reports match the layout an
 * initialiser builds. Prepare builds the axis tables, then the optional window, lane and two-tap
 * tables, zeroing the offset of any table it cannot build. GetBufferSize reads the filled spec, so
 * it must follow initialisation. Every resize runs one row-kernel set, chosen process-wide by
 * InitLibrary or SelectKernels, with the portable kernels covering the ends of each range.
 */
#include "imaging/ResizeKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <xmmintrin.h>

#include "imaging/CpuFeatures.h"
#include "imaging/ResizeAxis.h"
#include "imaging/ResizeRows.h"
#include "imaging/ResizeSpec.h"

namespace imaging::rkit {
using namespace detail;

namespace {

// Starts at the portable set, so resizes work before InitLibrary runs. Each resize loads it once,
// so a change takes effect from the next call.
std::atomic<const RowKernels*> g_kernels{&kPortableKernels};

// The level each set's file is built for.
InstructionSet LevelOf(const RowKernels& kernels)
{
    if (&kernels == &kAvx512VbmiKernels)
        return InstructionSet::Avx512Vbmi;
    if (&kernels == &kAvx512Kernels)
        return InstructionSet::Avx512;
    if (&kernels == &kAvx2Kernels)
        return InstructionSet::Avx2;
    return InstructionSet::Portable;
}

// The portable set maps to InstructionSet::Portable, as does any set not listed in LevelOf.
bool Runs(const RowKernels& kernels)
{
    return RunsInstructionSet(LevelOf(kernels));
}

bool IsKnown(int interpolation)
{
    return interpolation == Nearest || interpolation == Linear || interpolation == Cubic
           || interpolation == Super || interpolation == Lanczos;
}

bool IsFiltered(int interpolation)
{
    return interpolation == Linear || interpolation == Cubic || interpolation == Lanczos;
}

int MinSource(int interpolation)
{
    switch (interpolation) {
    case Linear: return 2;
    case Cubic:
    case Lanczos: return 4;
    default: return 1;
    }
}

// The size checks shared by the query and the preparations.
int CheckSizes(ImageSize src, ImageSize dst, int interpolation)
{
    if (src.width < 0 || src.height < 0 || dst.width < 0 || dst.height < 0)
        return StsSizeErr;
    if (dst.width == 0 || dst.height == 0)
        return StsNoOperation;
    const int minimum = MinSource(interpolation);
    if (src.width < minimum || src.height < minimum)
        return StsSizeErr;
    if (interpolation == Super && (dst.width > src.width || dst.height > src.height))
        return StsSizeErr;
    return StsNoErr;
}

// The largest filter of each type, which the size query has to allow for.
Filter SizingFilter(int interpolation)
{
    switch (interpolation) {
    case Cubic: return {Filter::Cubic, 0.0, 0.0, 0};
    case Lanczos: return {Filter::Lanczos, 0.0, 0.0, 3};
    default: return {Filter::Triangle, 0.0, 0.0, 0};
    }
}

// Pairs each output reads on each axis, from the tap count folded into the source; nearest leaves
// both at 0.
struct Tables
{
    int64_t pairsX = 0, pairsY = 0;
    int64_t scratchTaps = 0; // kernel samples a preparation caches
};

// Super-sampling counts the source samples each output covers. Filtered types count the kernel's
// support, widened when antialiasing, and keep the larger axis's count so the scratch can hold
// either axis.
Tables TablesFor(ImageSize src, ImageSize dst, int interpolation, const Filter& filter, bool antialias)
{
    Tables t;
    if (interpolation == Super) {
        t.pairsX = StoredPairs(SuperTaps(src.width, dst.width), src.width);
        t.pairsY = StoredPairs(SuperTaps(src.height, dst.height), src.height);
    } else if (IsFiltered(interpolation)) {
        const int64_t tapsX = FilteredTaps(filter, antialias, src.width, dst.width);
        const int64_t tapsY = FilteredTaps(filter, antialias, src.height, dst.height);
        t.pairsX = StoredPairs(tapsX, src.width);
        t.pairsY = StoredPairs(tapsY, src.height);
        t.scratchTaps = std::max(tapsX, tapsY);
    }
    return t;
}

// Rounding the header up to 64 bytes puts the X tables at the 64-byte multiple LayoutAxis
// requires; a 100-byte header, for example, would start them at 128.
constexpr int64_t kHeaderBytes = (sizeof(Spec) + 63) & ~int64_t{63};

// Fills the header's axes and table offsets; returns the specification's
// byte count or -1.
int64_t Layout(Spec& spec, ImageSize src, ImageSize dst, const Tables& t, int interpolation)
{
    // The X tables follow the header and the Y tables follow X; a -1 from either ends the layout.
    const int64_t afterX = LayoutAxis(spec.x, src.width, dst.width, t.pairsX, kHeaderBytes);
    if (afterX < 0)
        return -1;
    int64_t end = LayoutAxis(spec.y, src.height, dst.height, t.pairsY, afterX);
    // Nearest needs only the axis tables. Its window, lane and two-tap offsets stay 0, because the
    // header was zeroed.
    if (end < 0 || interpolation == Nearest)
        return end;
    // Each table goes at the running end. The final check against INT32_MAX also bounds every
    // offset stored here, since each is below end.
    spec.c1Windows = static_cast<uint32_t>(end);
    end += WindowTableBytes(dst.width, kC1WindowOutputs);
    spec.c4Windows = static_cast<uint32_t>(end);
    end += WindowTableBytes(dst.width, kC4WindowOutputs);
    spec.c1Lanes = static_cast<uint32_t>(end);
    end += C1LaneTableBytes(dst.width);
    // The two-tap tables are placed only when each output reads a single pair on each axis.
    if (t.pairsX == 1 && t.pairsY == 1) {
        spec.twoTapC4 = static_cast<uint32_t>(end);
        end += TwoTapTableBytes(dst.width);
        spec.twoTapLanes = static_cast<uint32_t>(end);
        end += TwoTapLaneTableBytes(dst.width);
    }
    return end <= std::numeric_limits<int32_t>::max() ? end : -1;
}

// Plain linear and super-sampling build without scratch, which is why InitLinear and InitSuper
// pass no init buffer.
bool UsesScratch(int interpolation, bool antialias)
{
    return interpolation == Cubic || interpolation == Lanczos || (interpolation == Linear && antialias);
}

// Shared by every initialiser. The spec block must hold at least the bytes GetSize reported for
// these sizes and this interpolation, because Layout writes tables up to that length.
int Prepare(ImageSize src, ImageSize dst, int interpolation, const Filter& filter, bool antialias,
            Spec* spec, uint8_t* initBuffer)
{
    const int sizes = CheckSizes(src, dst, interpolation);
    if (sizes < 0)
        return sizes;
    // Zeroing leaves every optional table offset at 0 unless Layout sets it, and the resizes read
    // 0 as an absent table.
    std::memset(spec, 0, sizeof(Spec));
    spec->magic = kSpecMagic;
    spec->interpolation = interpolation;
    spec->antialias = antialias ? 1 : 0;
    spec->x.dstLen = dst.width;
    spec->y.dstLen = dst.height;
    // A zero destination still leaves a header stamped with the magic and dstLen 0, which
    // CheckResize and GetBufferSize answer with StsNoOperation.
    if (sizes == StsNoOperation) {
        spec->bytes = sizeof(Spec);
        return sizes;
    }
    const int64_t bytes
        = Layout(*spec, src, dst, TablesFor(src, dst, interpolation, filter, antialias), interpolation);
    if (bytes < 0)
        return StsSizeOverflowErr;
    spec->bytes = static_cast<uint32_t>(bytes);
    uint8_t* base = reinterpret_cast<uint8_t*>(spec);
    double* scratch = UsesScratch(interpolation, antialias) ? reinterpret_cast<double*>(initBuffer) : nullptr;
    for (const Axis* axis : {&spec->x, &spec->y}) {
        if (interpolation == Nearest)
            BuildNearestAxis(*axis, base);
        else if (interpolation == Super)
            BuildSuperAxis(*axis, base);
        else
            BuildFilteredAxis(filter, antialias, *axis, base, scratch);
    }
    // Each optional table that cannot be filled has its offset cleared, so the resize falls back
    // to the kernels that need no table.
    if (interpolation != Nearest) {
        if (!BuildWindows(spec->x, base, spec->c1Windows, kC1WindowOutputs, 1))
            spec->c1Windows = 0;
        if (!BuildWindows(spec->x, base, spec->c4Windows, kC4WindowOutputs, 4))
            spec->c4Windows = 0;
        if (!BuildC1Lanes(spec->x, base, spec->c1Lanes))
            spec->c1Lanes = 0;
    }
    // windowsFit matters only when BuildTwoTap succeeds; twoTapWindows is 1 only if the table was
    // built and every block fit its window.
    bool windowsFit = false;
    if (spec->twoTapC4 && !BuildTwoTap(spec->x, spec->y, base, spec->twoTapC4, &windowsFit))
        spec->twoTapC4 = 0;
    spec->twoTapWindows = spec->twoTapC4 && windowsFit ? 1 : 0;
    // The lane table is built from the two-tap axis, so it is dropped whenever the two-tap table
    // is.
    if (!spec->twoTapC4 || !BuildTwoTapLanes(spec->x, base, spec->twoTapLanes))
        spec->twoTapLanes = 0;
    return StsNoErr;
}

// NaN and infinities fail isfinite, and each value must lie in [0, 1]; the recipes' 0.5/0.3 and
// 1/0 pass.
int CheckCubic(float b, float c)
{
    const auto inRange = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    return inRange(b) && inRange(c) ? StsNoErr : StsBadArgErr;
}

// Null pointers are reported before bad b or c, and both checks come before any size check.
int PrepareCubic(ImageSize src, ImageSize dst, float b, float c, bool antialias, Spec* spec, uint8_t* initBuffer)
{
    if (!spec || !initBuffer)
        return StsNullPtrErr;
    if (const int status = CheckCubic(b, c); status < 0)
        return status;
    return Prepare(src, dst, Cubic, {Filter::Cubic, b, c, 0}, antialias, spec, initBuffer);
}

int PrepareLanczos(ImageSize src, ImageSize dst, unsigned lobes, bool antialias, Spec* spec, uint8_t* initBuffer)
{
    if (!spec || !initBuffer)
        return StsNullPtrErr;
    // Any other lobe count is refused before the sizes are looked at.
    if (lobes != 2 && lobes != 3)
        return StsBadArgErr;
    return Prepare(src, dst, Lanczos, {Filter::Lanczos, 0.0, 0.0, static_cast<int>(lobes)}, antialias,
                   spec, initBuffer);
}

// For a 100-pixel source with 4 channels: 101 * 4 * 2 = 808 bytes of 16-bit values, plus
// kWindowBytes, rounded up to a multiple of 64.
int64_t RowBufferBytes(int32_t srcWidth, int channels)
{
    // One spare pixel past the source (the last tap of a padded pair) and
    // room for a window's load beyond it.
    return ((static_cast<int64_t>(srcWidth) + 1) * channels * 2 + kWindowBytes + 63) & ~int64_t{63};
}

// The checks every resize makes before touching a pixel; StsNoErr to go on.
int CheckResize(const uint8_t* src, uint8_t* dst, const Spec* spec, Point offset, ImageSize size)
{
    if (!src || !dst || !spec)
        return StsNullPtrErr;
    if (spec->magic != kSpecMagic)
        return StsSpecErr;
    if (size.width < 0 || size.height < 0)
        return StsSizeErr;
    if (size.width == 0 || size.height == 0 || spec->x.dstLen == 0 || spec->y.dstLen == 0)
        return StsNoOperation;
    if (offset.x < 0 || offset.y < 0 || int64_t{offset.x} + size.width > spec->x.dstLen
        || int64_t{offset.y} + size.height > spec->y.dstLen)
        return StsOutOfRangeErr;
    return StsNoErr;
}

// Destinations from this size on are written around the caches where the
// kernels can: a frame this large leaves the caches before its reader comes,
// and stores that bypass them need not read the lines first.
constexpr int64_t kStreamBytes = int64_t{2} << 20;

// The two rows of the two-tap path, each one output row of 16-bit values.
int64_t TwoTapRowBytes(int32_t dstWidth)
{
    // A 100-pixel row is 800 bytes, rounded up to 832.
    return (static_cast<int64_t>(dstWidth) * 4 * 2 + 63) & ~int64_t{63};
}

// Splits [first, last) so the vector kernel gets whole steps of the
// output index and the portable one the ends.
struct Split
{
    int head, body;
};

// The vector part starts at the first multiple of step, not at first. For first 3, last 20, step
// 8: head 8 and body 16, so the portable kernel writes 3 to 7 and 16 to 19, and the vector kernel
// writes 8 to 15.
Split SplitRange(int first, int last, int step)
{
    const int head = std::min(last, (first + step - 1) / step * step);
    return {head, head + (last - head) / step * step};
}

// Unlike SplitRange, the vector part starts at first and takes whole steps from there. For first
// 0, last 30, step 16, the vector kernel covers 0 to 15 and the portable kernel covers 16 to 29.
void RunVertical(const RowKernels& k, const uint8_t* const* rows, const int32_t* pairs, int pairCount,
                 int16_t* out, int first, int last)
{
    const int body = first + (last - first) / k.verticalStep * k.verticalStep;
    k.vertical(rows, pairs, pairCount, out, first, body);
    kPortableKernels.vertical(rows, pairs, pairCount, out, body, last);
}

// dst addresses output first, so the vector and tail pieces offset it by their distance from first
// in pixels, times channels.
void RunHorizontal(const HorizontalKernel& vector, HorizontalFn portable, int channels, const int16_t* row,
                   const int32_t* starts, const int32_t* pairs, const int16_t* windows, int pairCount,
                   uint8_t* dst, int first, int last)
{
    const auto [head, body] = SplitRange(first, last, vector.step);
    portable(row, starts, pairs, windows, pairCount, dst, first, head);
    vector.fn(row, starts, pairs, windows, pairCount, dst + (head - first) * channels, head, body);
    portable(row, starts, pairs, windows, pairCount, dst + (body - first) * channels, body, last);
}

// Asks for the bytes [first, end) of a row the next step reads: from memory
// the hardware's prefetcher, which follows one row at a time, leaves the
// start of each new row to wait for the memory.
void Prefetch(const uint8_t* row, int64_t first, int64_t end)
{
    // Steps of 64 bytes ask for one cache line each; when first is not below end, nothing is asked
    // for.
    for (int64_t at = first; at < end; at += 64)
        _mm_prefetch(reinterpret_cast<const char*>(row + at), _MM_HINT_T0);
}

// How many rows ahead of the one being filtered the two-tap path asks for
// its source.
constexpr int kTwoTapAheadRows = 2;

// How many rows beyond the one or two being written the two-tap path has
// touched the destination's pages of.
constexpr int kTouchAheadRows = 4;
constexpr int64_t kPageBytes = 4096;

// Asks for one line of each page a destination row covers, before it is
// written: a frame's pages are rarely in the address translation buffers,
// and finding each new page otherwise holds up the streamed stores. One
// line a page is little to read beside the row, and on write-combined
// memory a prefetch does nothing.
void TouchPages(const uint8_t* row, int64_t bytes)
{
    for (int64_t at = 0; at < bytes; at += kPageBytes)
        _mm_prefetch(reinterpret_cast<const char*>(row + at), _MM_HINT_NTA);
    // The line holding the last byte is asked for too. For a 5000-byte row that is offsets 0, 4096
    // and 4999, so a final page that the 4096 steps miss is still reached.
    _mm_prefetch(reinterpret_cast<const char*>(row + bytes - 1), _MM_HINT_NTA);
}

// Each source row the tile needs is filtered horizontally once into one of
// two rows; every output row blends the two it lies between.
void ResizeTwoTapC4(const RowKernels& k, const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point offset,
                    ImageSize size, const Spec* spec, uint8_t* buffer)
{
    const Axis& ax = spec->x;
    const Axis& ay = spec->y;
    const int32_t* startsX = Starts(spec, ax);
    const int32_t* pairsX = Pairs(spec, ax);
    const int32_t* startsY = Starts(spec, ay);
    const int32_t* pairsY = Pairs(spec, ay);
    // The lane table needs a lane kernel. Otherwise the two-tap table feeds the windowed kernel
    // when every block fit its window and the set has one, or else the basic kernel.
    const bool lanes = spec->twoTapLanes && k.twoTapC4Lanes.horizontal;
    const uint8_t* table = lanes ? Lanes(spec, spec->twoTapLanes) : TwoTapTable(spec);
    const TwoTapKernels& vector = lanes ? k.twoTapC4Lanes
                                  : spec->twoTapWindows && k.twoTapC4Windowed.horizontal ? k.twoTapC4Windowed
                                                                                         : k.twoTapC4;
    const TwoTapKernels& portable = kPortableKernels.twoTapC4;
    const int first = offset.x, last = offset.x + size.width;
    const auto [head, body] = SplitRange(first, last, vector.step);
    const int h = head - first, b = body - first;
    // Streaming depends on the tile's bytes, not the frame's; for example, 1024x512 pixels at 4
    // bytes each reaches the threshold.
    const bool stream = int64_t{size.width} * size.height * 4 >= kStreamBytes;

    // The prefetched span runs from the first output's source pixel to two pixels past the last
    // output's start, clipped to the source width.
    const int64_t firstByte = int64_t{startsX[first]} * 4;
    const int64_t endByte = std::min<int64_t>(ax.srcLen, startsX[last - 1] + 2) * 4;
    // Both rows follow the layout GetBufferSize counts, two rows of TwoTapRowBytes for the full
    // destination width, so any tile fits.
    int16_t* rows[2] = {reinterpret_cast<int16_t*>(buffer),
                        reinterpret_cast<int16_t*>(buffer + TwoTapRowBytes(ax.dstLen))};
    // The source row each slot holds, or -1. Rows stay held across output rows, so a row shared by
    // consecutive outputs is filtered only once.
    int held[2] = {-1, -1};
    // The row holding source row r, filtering it into the slot that does not
    // hold keep.
    auto filtered = [&](int r, int keep) -> const int16_t* {
        for (int slot = 0; slot < 2; ++slot)
            if (held[slot] == r)
                return rows[slot];
        // The slot not holding keep is overwritten; when neither slot holds keep, slot 0 is
        // reused.
        const int slot = held[0] == keep ? 1 : 0;
        const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStep;
        // Two rows on: filtering one row takes less time than fetching the
        // next from memory (the first row filtered asks for the next too).
        if (held[0] < 0 && held[1] < 0 && r + 1 < ay.srcLen)
            Prefetch(in + srcStep, firstByte, endByte);
        if (r + kTwoTapAheadRows < ay.srcLen)
            Prefetch(in + static_cast<ptrdiff_t>(kTwoTapAheadRows) * srcStep, firstByte, endByte);
        int16_t* out = rows[slot];
        portable.horizontal(in, ax.srcLen, startsX, pairsX, table, out, first, head);
        vector.horizontal(in, ax.srcLen, startsX, pairsX, table, out + h * 4, head, body);
        portable.horizontal(in, ax.srcLen, startsX, pairsX, table, out + b * 4, body, last);
        held[slot] = r;
        return rows[slot];
    };
    // The lower row's weight doubled for the blend; the whole weight on it
    // would need 2^15, so that row takes the place of the upper one.
    auto blendOf = [&](int outY) {
        const int weight = HighWeight(PairAt(pairsY, 1, outY, 0));
        return static_cast<int16_t>(weight == 1 << kWeightBits ? 0 : 2 * weight);
    };
    auto lowerOnly = [&](int outY) { return HighWeight(PairAt(pairsY, 1, outY, 0)) == 1 << kWeightBits; };
    int touched = 0; // destination rows whose pages have been touched
    for (int y = 0; y < size.height; ++y) {
        const int outY = offset.y + y;
        const int start = startsY[outY];
        // Rows are touched once each, up to kTouchAheadRows past the pair being written (y and y +
        // 1), and never past the tile's height.
        for (const int ahead = std::min(size.height, y + 2 + kTouchAheadRows); touched < ahead; ++touched)
            TouchPages(dst + static_cast<ptrdiff_t>(touched) * dstStep, int64_t{size.width} * 4);
        // A source one row high has no second row; its weight is 0 and the
        // row stands in for it, as the general path clamps.
        const int next = std::min(start + 1, ay.srcLen - 1);
        // The lower row is filtered first with start kept, then the upper with next kept, so
        // filtering one never evicts the other.
        const int16_t* bottom = filtered(next, start);
        // When all the weight sits on the lower row, the upper row is not filtered, and both
        // pointers name the same row.
        const int16_t* top = lowerOnly(outY) ? bottom : filtered(start, next);
        const int16_t blend = blendOf(outY);
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStep;
        portable.vertical(top, bottom, blend, out, h, false);
        // Two output rows with the same source start blend the same two filtered rows, so the pair
        // kernel writes both in one pass. Neither may be lower-only, because a lower-only row's
        // top pointer would differ.
        if (vector.verticalPair && y + 1 < size.height && startsY[outY + 1] == start && !lowerOnly(outY)
            && !lowerOnly(outY + 1)) {
            uint8_t* next = out + dstStep;
            vector.verticalPair(top + h * 4, bottom + h * 4, blend, out + h * 4, blendOf(outY + 1), next + h * 4,
                                b - h, stream);
            portable.vertical(top + b * 4, bottom + b * 4, blend, out + b * 4, size.width - b, false);
            // Advancing y makes the loop skip the second row. out now names that row, so the tail
            // below is written with its blend, because blendOf reads offset.y + y.
            ++y;
            out = next;
            portable.vertical(top, bottom, blendOf(outY + 1), out, h, false);
        } else {
            vector.vertical(top + h * 4, bottom + h * 4, blend, out + h * 4, b - h, stream);
        }
        portable.vertical(top + b * 4, bottom + b * 4, blendOf(offset.y + y), out + b * 4, size.width - b, false);
    }
    if (stream)
        _mm_sfence(); // streamed stores are seen before the caller's next ones
}

// Copies, for each output, the source pixel that the two starts tables name. No work buffer is
// read.
int ResizeNearest(int channels, const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point offset,
                  ImageSize size, const Spec* spec)
{
    if (const int status = CheckResize(src, dst, spec, offset, size); status != StsNoErr)
        return status;
    // A spec prepared for any other interpolation is refused, even though it has starts tables
    // too.
    if (spec->interpolation != Nearest)
        return StsSpecErr;
    const int32_t* startsX = Starts(spec, spec->x);
    const int32_t* startsY = Starts(spec, spec->y);
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* srcRow = src + static_cast<ptrdiff_t>(startsY[offset.y + y]) * srcStep;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStep;
        if (channels == 1) {
            for (int x = 0; x < size.width; ++x)
                out[x] = srcRow[startsX[offset.x + x]];
        } else {
            for (int x = 0; x < size.width; ++x)
                std::memcpy(out + 4 * x, srcRow + 4 * static_cast<ptrdiff_t>(startsX[offset.x + x]), 4);
        }
    }
    return StsNoErr;
}

// expected is the interpolation the specification must be prepared for, or
// 0 for any antialiasing one; super-sampling takes no border.
int ResizeFiltered(int channels, int expected, const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                   Point offset, ImageSize size, int border, const Spec* spec, uint8_t* buffer)
{
    if (const int status = CheckResize(src, dst, spec, offset, size); status != StsNoErr)
        return status;
    if (!buffer)
        return StsNullPtrErr;
    // Antialiasing specs fit only the antialiasing entry points, and plain specs only their own. A
    // cubic spec prepared with antialiasing, for example, fails ResizeCubic_C1 with StsSpecErr.
    const bool fits = expected == 0 ? spec->antialias != 0 && IsFiltered(spec->interpolation)
                                    : spec->antialias == 0 && spec->interpolation == expected;
    if (!fits)
        return StsSpecErr;
    // The super-sampling entry points pass border 0 and skip this check.
    if (expected != Super && border != BorderRepl)
        return StsBorderErr;

    const RowKernels& k = *g_kernels.load(std::memory_order_relaxed);
    if (channels == 4 && spec->twoTapC4) {
        ResizeTwoTapC4(k, src, srcStep, dst, dstStep, offset, size, spec, buffer);
        return StsNoErr;
    }
    // For one plane, lanes are used when built and the set has a lane kernel. Otherwise the window
    // table for the channel count is used. The windowed kernel runs only when that table exists
    // and the set provides it; otherwise the plain vector kernel runs.
    const bool lanes = channels == 1 && spec->c1Lanes && k.c1Lanes.fn;
    const int16_t* windows = Windows(spec, lanes ? spec->c1Lanes : channels == 1 ? spec->c1Windows : spec->c4Windows);
    const HorizontalKernel& windowed = lanes ? k.c1Lanes : channels == 1 ? k.c1Windowed : k.c4Windowed;
    const HorizontalKernel& vectorH = windows && windowed.fn ? windowed : channels == 1 ? k.c1 : k.c4;
    const HorizontalFn portableH = channels == 1 ? kPortableKernels.c1.fn : kPortableKernels.c4.fn;
    const Axis& ax = spec->x;
    const Axis& ay = spec->y;
    const int32_t* startsX = Starts(spec, ax);
    const int32_t* pairsX = Pairs(spec, ax);
    const int32_t* startsY = Starts(spec, ay);
    const int32_t* pairsY = Pairs(spec, ay);

    // The work buffer holds the 16-bit row, then 2 * pairs row pointers, then the pairs.
    // GetBufferSize counts this as RowBufferBytes plus pairs * (two pointers + 4 bytes).
    int16_t* row = reinterpret_cast<int16_t*>(buffer);
    const uint8_t** rows = reinterpret_cast<const uint8_t**>(buffer + RowBufferBytes(ax.srcLen, channels));
    int32_t* rowPairs = reinterpret_cast<int32_t*>(rows + 2 * ay.pairs);

    // Only the source columns the tile's outputs reach go through the
    // vertical pass; the spare pixel past the source reads as 0.
    const int firstColumn = startsX[offset.x];
    // With 2 pairs and the last output starting at 98 of a 100-wide source, the end is min(100,
    // 102) = 100.
    const int endColumn = std::min(ax.srcLen, startsX[offset.x + size.width - 1] + 2 * ax.pairs);
    std::memset(row + static_cast<int64_t>(ax.srcLen) * channels, 0, channels * sizeof(int16_t));

    for (int y = 0; y < size.height; ++y) {
        const int outY = offset.y + y;
        const int32_t start = startsY[outY];
        // Rows past the bottom clamp to the last row, replicating the edge. For example, start 98
        // with 4 taps on a 100-row source reads rows 98, 99, 99, 99.
        for (int t = 0; t < 2 * ay.pairs; ++t)
            rows[t] = src + static_cast<ptrdiff_t>(std::min(start + t, ay.srcLen - 1)) * srcStep;
        for (int p = 0; p < ay.pairs; ++p)
            rowPairs[p] = PairAt(pairsY, ay.pairs, outY, p);
        // The rows the next output row adds to these.
        if (y + 1 < size.height)
            for (int r = std::max(start + 2 * ay.pairs, startsY[outY + 1]);
                 r < std::min(startsY[outY + 1] + 2 * ay.pairs, ay.srcLen); ++r)
                Prefetch(src + static_cast<ptrdiff_t>(r) * srcStep, int64_t{firstColumn} * channels,
                         int64_t{endColumn} * channels);
        // Only the reached columns, times channels, go through the vertical pass.
        RunVertical(k, rows, rowPairs, ay.pairs, row, firstColumn * channels, endColumn * channels);
        RunHorizontal(vectorH, portableH, channels, row, startsX, pairsX, windows, ax.pairs,
                      dst + static_cast<ptrdiff_t>(y) * dstStep, offset.x, offset.x + size.width);
    }
    return StsNoErr;
}

} // namespace

// Tries the sets from the widest to portable and keeps the first one this CPU runs; if none runs,
// the selection stays as it was.
void InitLibrary()
{
    for (const RowKernels* kernels : {&kAvx512VbmiKernels, &kAvx512Kernels, &kAvx2Kernels, &kPortableKernels}) {
        if (Runs(*kernels)) {
            g_kernels.store(kernels);
            return;
        }
    }
}

const char* KernelName()
{
    return g_kernels.load()->name;
}

// Matches the name exactly and switches only if this CPU runs that set. An unknown name or a set
// it cannot run returns false and keeps the current set.
bool SelectKernels(const char* name)
{
    for (const RowKernels* kernels : {&kPortableKernels, &kAvx2Kernels, &kAvx512Kernels, &kAvx512VbmiKernels}) {
        if (std::strcmp(kernels->name, name) == 0 && Runs(*kernels)) {
            g_kernels.store(kernels);
            return true;
        }
    }
    return false;
}

// The init size is the larger axis's tap count times 8 bytes, one double per tap, or 0 when
// preparation uses no scratch.
int GetSize(ImageSize src, ImageSize dst, int interpolation, int antialiasing, int* specSize, int* initSize)
{
    if (!specSize || !initSize)
        return StsNullPtrErr;
    if (!IsKnown(interpolation))
        return StsInterpolationErr;
    const int sizes = CheckSizes(src, dst, interpolation);
    if (sizes < 0)
        return sizes;
    if (sizes == StsNoOperation) {
        *specSize = static_cast<int>(sizeof(Spec));
        *initSize = 0;
        return sizes;
    }
    // Antialiasing counts only for filtered types. For nearest or super-sampling the sizes are
    // those without it, and StsAntialiasIgnored is returned.
    const bool antialias = antialiasing != 0 && IsFiltered(interpolation);
    const Tables tables = TablesFor(src, dst, interpolation, SizingFilter(interpolation), antialias);
    Spec header{};
    const int64_t bytes = Layout(header, src, dst, tables, interpolation);
    const int64_t scratchBytes = UsesScratch(interpolation, antialias) ? tables.scratchTaps * 8 : 0;
    if (bytes < 0 || scratchBytes > std::numeric_limits<int32_t>::max())
        return StsSizeOverflowErr;
    *specSize = static_cast<int>(bytes);
    *initSize = static_cast<int>(scratchBytes);
    return antialiasing != 0 && !IsFiltered(interpolation) ? StsAntialiasIgnored : StsNoErr;
}

int InitNearest(ImageSize src, ImageSize dst, Spec* spec)
{
    if (!spec)
        return StsNullPtrErr;
    return Prepare(src, dst, Nearest, {}, false, spec, nullptr);
}

// Plain linear builds without scratch, so no init buffer is needed.
int InitLinear(ImageSize src, ImageSize dst, Spec* spec)
{
    if (!spec)
        return StsNullPtrErr;
    return Prepare(src, dst, Linear, {Filter::Triangle, 0.0, 0.0, 0}, false, spec, nullptr);
}

int InitSuper(ImageSize src, ImageSize dst, Spec* spec)
{
    if (!spec)
        return StsNullPtrErr;
    return Prepare(src, dst, Super, {}, false, spec, nullptr);
}

int InitCubic(ImageSize src, ImageSize dst, float b, float c, Spec* spec, uint8_t* initBuffer)
{
    return PrepareCubic(src, dst, b, c, false, spec, initBuffer);
}

int InitLanczos(ImageSize src, ImageSize dst, unsigned lobes, Spec* spec, uint8_t* initBuffer)
{
    return PrepareLanczos(src, dst, lobes, false, spec, initBuffer);
}

int InitAntialiasingLinear(ImageSize src, ImageSize dst, Spec* spec, uint8_t* initBuffer)
{
    if (!spec || !initBuffer)
        return StsNullPtrErr;
    return Prepare(src, dst, Linear, {Filter::Triangle, 0.0, 0.0, 0}, true, spec, initBuffer);
}

int InitAntialiasingCubic(ImageSize src, ImageSize dst, float b, float c, Spec* spec, uint8_t* initBuffer)
{
    return PrepareCubic(src, dst, b, c, true, spec, initBuffer);
}

int InitAntialiasingLanczos(ImageSize src, ImageSize dst, unsigned lobes, Spec* spec, uint8_t* initBuffer)
{
    return PrepareLanczos(src, dst, lobes, true, spec, initBuffer);
}

int GetBufferSize(const Spec* spec, ImageSize dstSize, int channels, int* bufferSize)
{
    if (!spec || !bufferSize)
        return StsNullPtrErr;
    if (spec->magic != kSpecMagic)
        return StsSpecErr;
    if (channels != 1 && channels != 4)
        return StsBadArgErr;
    if (dstSize.width < 0 || dstSize.height < 0)
        return StsSizeErr;
    if (dstSize.width == 0 || dstSize.height == 0 || spec->x.dstLen == 0 || spec->y.dstLen == 0) {
        *bufferSize = 0;
        return StsNoOperation;
    }
    if (dstSize.width > spec->x.dstLen || dstSize.height > spec->y.dstLen)
        return StsOutOfRangeErr;
    int64_t bytes = 0;
    // Nearest keeps 0 bytes. The others need the 16-bit row plus, per vertical pair, two row
    // pointers and one 4-byte pair; 2 pairs on 64-bit pointers add 2 * (16 + 4) = 40 bytes.
    if (spec->interpolation != Nearest)
        bytes = RowBufferBytes(spec->x.srcLen, channels) + int64_t{spec->y.pairs} * (2 * sizeof(void*) + 4);
    // When the two-tap path applies to four channels, two output rows replace the general buffer,
    // since ResizeFiltered then takes only that path.
    if (channels == 4 && spec->twoTapC4)
        bytes = 2 * TwoTapRowBytes(spec->x.dstLen);
    if (bytes > std::numeric_limits<int32_t>::max())
        return StsSizeOverflowErr;
    *bufferSize = static_cast<int>(bytes);
    return StsNoErr;
}

// The work buffer is unnamed because nearest never reads it.
int ResizeNearest_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, const Spec* spec, uint8_t*)
{
    return ResizeNearest(1, src, srcStep, dst, dstStep, dstOffset, dstSize, spec);
}

int ResizeNearest_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, const Spec* spec, uint8_t*)
{
    return ResizeNearest(4, src, srcStep, dst, dstStep, dstOffset, dstSize, spec);
}

int ResizeSuper_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(1, Super, src, srcStep, dst, dstStep, dstOffset, dstSize, 0, spec, buffer);
}

int ResizeSuper_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(4, Super, src, srcStep, dst, dstStep, dstOffset, dstSize, 0, spec, buffer);
}

// The border-value argument is unnamed, since only edge replication is accepted and it reads no
// fill value.
int ResizeLinear_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                    ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(1, Linear, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

int ResizeLinear_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                    ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(4, Linear, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

int ResizeCubic_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(1, Cubic, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

int ResizeCubic_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(4, Cubic, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

int ResizeLanczos_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(1, Lanczos, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

int ResizeLanczos_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(4, Lanczos, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

// Expected interpolation 0 accepts any spec prepared with antialiasing, whichever filtered type
// built it.
int ResizeAntialiasing_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                          ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(1, 0, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

int ResizeAntialiasing_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                          ImageSize dstSize, BorderType border, const uint8_t*, const Spec* spec, uint8_t* buffer)
{
    return ResizeFiltered(4, 0, src, srcStep, dst, dstStep, dstOffset, dstSize, border, spec, buffer);
}

} // namespace imaging::rkit
