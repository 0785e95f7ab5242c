// The resize kit against a double-precision reference, across its kernel
// sets, and its failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "imaging/ResizeKit.h"
#include "tests/imaging/resize_support.h"

namespace imaging {

using namespace resize_test;

namespace {

// The kit starts as the DLL starts it.
class KitEnvironment : public testing::Environment
{
public:
    void SetUp() override { rkit::InitLibrary(); }
};
const testing::Environment* const kKitEnvironment = testing::AddGlobalTestEnvironment(new KitEnvironment);

// Holds the three byte blocks for one resize. Prepare fills them and sizes them from the kit's
// queries, and Resize reads them. The spec block is read through Spec() as the kit's
// specification.
struct Prepared
{
    // Each block is pre-filled with 0xcd, so bytes the kit reads before writing hold a fixed
    // pattern. init and work get one byte more than reported, so data() points into an allocation
    // even when the reported size is zero.
    std::vector<uint8_t> spec, init, work;
    const rkit::Spec* Spec() const { return reinterpret_cast<const rkit::Spec*>(spec.data()); }
};

// Maps a reference filter to the kit's type constant for GetSize. The trailing 0 is reached only
// for a value outside the five cases.
int KitType(RefFilter f)
{
    switch (f) {
    case RefFilter::Nearest: return rkit::Nearest;
    case RefFilter::Linear: return rkit::Linear;
    case RefFilter::Cubic: return rkit::Cubic;
    case RefFilter::Lanczos3: return rkit::Lanczos;
    case RefFilter::Super: return rkit::Super;
    }
    return 0;
}

// Runs the kit's setup in the order it needs: GetSize sizes the spec and init blocks, a
// type-specific Init fills the spec, and GetBufferSize reads that filled spec to size the work
// block. The first negative status is returned at once. Otherwise the Init status comes back, so a
// warning from Init reaches the caller.
int Prepare(const RefKernel& k, ImageSize src, ImageSize dst, int channels, Prepared& p)
{
    int specSize = 0, initSize = 0;
    int status = rkit::GetSize(src, dst, KitType(k.filter), k.antialias, &specSize, &initSize);
    // Only negative statuses stop here; a non-negative warning from GetSize still lets the spec be
    // built.
    if (status < 0)
        return status;
    p.spec.assign(specSize, 0xcd);
    p.init.assign(initSize + 1, 0xcd);
    auto* spec = reinterpret_cast<rkit::Spec*>(p.spec.data());
    // b and c matter only to the cubic filters; the kit's cubic init takes them as float.
    const float b = static_cast<float>(k.b), c = static_cast<float>(k.c);
    // Nearest, Super and plain Linear build the spec alone. The cubic, Lanczos and antialiasing
    // linear inits also take the init block.
    switch (k.filter) {
    case RefFilter::Nearest: status = rkit::InitNearest(src, dst, spec); break;
    case RefFilter::Super: status = rkit::InitSuper(src, dst, spec); break;
    case RefFilter::Linear:
        status = k.antialias ? rkit::InitAntialiasingLinear(src, dst, spec, p.init.data())
                             : rkit::InitLinear(src, dst, spec);
        break;
    case RefFilter::Cubic:
        status = k.antialias ? rkit::InitAntialiasingCubic(src, dst, b, c, spec, p.init.data())
                             : rkit::InitCubic(src, dst, b, c, spec, p.init.data());
        break;
    case RefFilter::Lanczos3:
        // 3 is the lobe count, matching the reference's Lanczos3.
        status = k.antialias ? rkit::InitAntialiasingLanczos(src, dst, 3, spec, p.init.data())
                             : rkit::InitLanczos(src, dst, 3, spec, p.init.data());
        break;
    }
    if (status < 0)
        return status;
    int workSize = 0;
    // Must follow Init, since the size is asked of the finished spec for the given channel count.
    const int query = rkit::GetBufferSize(p.Spec(), dst, channels, &workSize);
    if (query < 0)
        return query;
    p.work.assign(workSize + 1, 0xcd);
    // A non-negative warning from GetBufferSize is dropped here; only Init's status is returned.
    return status;
}

// Calls the kit's resize for the kernel with the spec and work block from Prepare. A channel count
// of 4 picks the _C4 entry point and any other count picks _C1. offset and tile select a rectangle
// of the destination, and dst points at that rectangle's first pixel.
int Resize(const RefKernel& k, int channels, const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
           rkit::Point offset, ImageSize tile, const Prepared& p)
{
    // The work block is written by the kit, though Prepared arrives const.
    uint8_t* work = const_cast<uint8_t*>(p.work.data());
    // Four zero bytes go with every bordered call, beside the replicate mode.
    const uint8_t border[4] = {};
    const bool four = channels == 4;
    // Nearest and Super take no border arguments, so they return here; every other kernel shares
    // the bordered signature below.
    switch (k.filter) {
    case RefFilter::Nearest:
        return (four ? rkit::ResizeNearest_C4 : rkit::ResizeNearest_C1)(src, srcStep, dst, dstStep, offset, tile,
                                                                       p.Spec(), work);
    case RefFilter::Super:
        return (four ? rkit::ResizeSuper_C4 : rkit::ResizeSuper_C1)(src, srcStep, dst, dstStep, offset, tile,
                                                                   p.Spec(), work);
    default:
        break;
    }
    // The type of ResizeLinear_C1 is used because all the bordered entry points share it.
    // Antialiasing is checked first, so antialiasing linear, cubic and Lanczos all go through
    // ResizeAntialiasing, whatever their filter.
    decltype(&rkit::ResizeLinear_C1) resize = nullptr;
    if (k.antialias)
        resize = four ? rkit::ResizeAntialiasing_C4 : rkit::ResizeAntialiasing_C1;
    else if (k.filter == RefFilter::Linear)
        resize = four ? rkit::ResizeLinear_C4 : rkit::ResizeLinear_C1;
    else if (k.filter == RefFilter::Cubic)
        resize = four ? rkit::ResizeCubic_C4 : rkit::ResizeCubic_C1;
    else
        resize = four ? rkit::ResizeLanczos_C4 : rkit::ResizeLanczos_C1;
    return resize(src, srcStep, dst, dstStep, offset, tile, rkit::BorderRepl, border, p.Spec(), work);
}

// Packed rows in, packed rows out, through guarded buffers.
std::vector<uint8_t> KitResize(const RefKernel& k, const std::vector<uint8_t>& pixels, ImageSize src,
                               ImageSize dst, int channels)
{
    // Statuses are checked with EXPECT, not ASSERT, so a failing call still returns whatever the
    // output holds, and the comparison that follows reports it too.
    Prepared p;
    EXPECT_GE(Prepare(k, src, dst, channels, p), 0);
    GuardedBuffer in(pixels.size());
    std::memcpy(in.data(), pixels.data(), pixels.size());
    // The output is packed: dst.width * channels bytes per row, the same step passed to Resize.
    GuardedBuffer out(static_cast<size_t>(dst.width) * dst.height * channels);
    // 0xa5 marks every output byte the kit leaves unwritten.
    std::memset(out.data(), 0xa5, out.size());
    EXPECT_GE(Resize(k, channels, in.data(), src.width * channels, out.data(), dst.width * channels, {0, 0}, dst, p),
              0);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Gives each kernel a distinct label for test names and messages. A cubic kernel is named by b
// alone: {0, 0.5} falls through to CatmullRom, {1, 0} is BSpline and {0.5, 0.3} is B05C03.
// Antialiasing appends "AA".
std::string FilterName(const RefKernel& k)
{
    std::string name;
    switch (k.filter) {
    case RefFilter::Nearest: name = "Nearest"; break;
    case RefFilter::Linear: name = "Linear"; break;
    case RefFilter::Cubic: name = k.b == 1.0 ? "BSpline" : k.b == 0.5 ? "B05C03" : "CatmullRom"; break;
    case RefFilter::Lanczos3: name = "Lanczos"; break;
    case RefFilter::Super: name = "Super"; break;
    }
    return name + (k.antialias ? "AA" : "");
}

// Fields are given in the order filter, b, c, antialias; omitted ones are zero. The ten kernels
// cover each filter plain, and each but Nearest and Super with antialiasing too.
const RefKernel kFilters[] = {
    {RefFilter::Nearest},
    {RefFilter::Linear},
    {RefFilter::Linear, 0, 0, true},
    {RefFilter::Cubic, 0.0, 0.5},
    {RefFilter::Cubic, 0.0, 0.5, true},
    {RefFilter::Cubic, 1.0, 0.0},
    {RefFilter::Cubic, 0.5, 0.3, true},
    {RefFilter::Lanczos3},
    {RefFilter::Lanczos3, 0, 0, true},
    {RefFilter::Super},
};

// One row of the accuracy table, printed by PrintTo and named by the generator of
// INSTANTIATE_TEST_SUITE_P.
struct AccuracyCase
{
    RefKernel kernel;
    ImageSize src;
    ImageSize dst;
    int channels;
};

// Crosses every size pair with every kernel and both channel counts: 11 × 10 × 2 = 220, less Super
// on the 5 pairs that grow in some direction (2 cases each), which leaves 210 cases.
std::vector<AccuracyCase> AccuracyCases()
{
    const std::pair<ImageSize, ImageSize> sizes[] = {
        {{7, 5}, {19, 13}},    // enlarge, odd
        {{40, 30}, {13, 11}},  // shrink
        {{64, 48}, {9, 7}},    // strong shrink, the antialiasing filters grow wide
        {{33, 20}, {50, 20}},  // one direction only
        {{100, 61}, {67, 41}}, // enough columns for the vector kernels' main loop
        {{5, 4}, {2, 3}},      // tiny
        {{96, 40}, {64, 30}},  // 3:2, where every block of outputs has the same taps
        {{64, 30}, {96, 45}},  // 2:3, the taps repeating every three blocks
        {{45, 20}, {96, 43}},  // repeating every two blocks
        {{150, 9}, {71, 5}},   // a shrink just past 2: some lanes' taps do not fit, the gathering kernels run
        {{151, 7}, {300, 9}},  // about double, odd: lanes at their fullest, a lane table step past the last pixel
    };
    std::vector<AccuracyCase> cases;
    for (const auto& [src, dst] : sizes)
        for (const RefKernel& k : kFilters)
            for (int channels : {1, 4}) {
                // Super is kept only when neither side grows. A pair like 33x20 to 50x20 is
                // dropped even though its height is unchanged, since its width grows.
                if (k.filter == RefFilter::Super && (dst.width > src.width || dst.height > src.height))
                    continue;
                cases.push_back({k, src, dst, channels});
            }
    return cases;
}

// gtest finds this overload through argument lookup and uses it to print the parameter in failure
// messages.
void PrintTo(const AccuracyCase& c, std::ostream* os)
{
    *os << FilterName(c.kernel) << " " << c.src.width << "x" << c.src.height << " to " << c.dst.width << "x"
        << c.dst.height << " C" << c.channels;
}

class ResizeAccuracy : public testing::TestWithParam<AccuracyCase> {};

// Compares the kit with a double-precision reference resize of the same noise, once for every
// kernel set that SelectKernels accepts. Each set must come within the tolerance of the reference.
// The first accepted set's bytes become the baseline, and every later set must equal it exactly.
TEST_P(ResizeAccuracy, MatchesReferenceOnEveryKernelSet)
{
    const AccuracyCase& c = GetParam();
    KernelScope scope;
    const auto pixels = Noise(static_cast<size_t>(c.src.width) * c.src.height * c.channels, c.src.width);
    const auto expected
        = ReferenceResize(c.kernel, pixels, c.src.width, c.src.height, c.dst.width, c.dst.height, c.channels);
    // Nearest only copies source pixels, so it must match exactly; the filtering kernels may
    // differ by one level from rounding the double result.
    const int tolerance = c.kernel.filter == RefFilter::Nearest ? 0 : 1;

    std::vector<uint8_t> portable;
    for (const char* set : kKernelSets) {
        // Sets that SelectKernels refuses are skipped, so a run checks only the sets it could
        // select.
        if (!rkit::SelectKernels(set))
            continue;
        SCOPED_TRACE(set);
        const auto got = KitResize(c.kernel, pixels, c.src, c.dst, c.channels);
        EXPECT_LE(MaxDifference(got, expected), tolerance);
        // The comparison takes the first accepted set's output as the portable result.
        if (portable.empty())
            portable = got;
        else
            EXPECT_EQ(got, portable) << "differs from the portable kernels";
    }
}

// Test names are built from the same fields as PrintTo. For example, {Cubic, 0, 0.5, antialias}
// from 40x30 to 13x11 with 4 channels gives "CatmullRomAA_40x30to13x11_C4".
INSTANTIATE_TEST_SUITE_P(Table, ResizeAccuracy, testing::ValuesIn(AccuracyCases()),
                         [](const testing::TestParamInfo<AccuracyCase>& info) {
                             const AccuracyCase& c = info.param;
                             return FilterName(c.kernel) + "_" + std::to_string(c.src.width) + "x"
                                    + std::to_string(c.src.height) + "to" + std::to_string(c.dst.width) + "x"
                                    + std::to_string(c.dst.height) + "_C" + std::to_string(c.channels);
                         });

// Traced with centres at (x + 0.5) / 2 - 0.5. Output 1 sits at 0.25, which is 0.75 × 0 + 0.25 ×
// 200 = 50. Output 2 sits at 0.75, giving 150. Outputs 0 and 3 fall at -0.25 and 1.25, outside the
// samples, where replication keeps them at 0 and 200. Both source rows are equal, so every output
// row is too.
TEST(ResizeKit, LinearDoublingGivesQuarterAndThreeQuarterMixes)
{
    // Rows of 0, 200: outputs sit a quarter sample off the source centres.
    const std::vector<uint8_t> pixels = {0, 200, 0, 200};
    const auto got = KitResize({RefFilter::Linear}, pixels, {2, 2}, {4, 4}, 1);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4 * y, got.begin() + 4 * y + 4),
                  (std::vector<uint8_t>{0, 50, 150, 200}))
            << "row " << y;
}

TEST(ResizeKit, SuperSamplingHalfGivesMeansOfTwoByTwo)
{
    KernelScope scope;
    const int w = 40, h = 6, channels = 4;
    const auto pixels = Noise(static_cast<size_t>(w) * h * channels, 3);
    for (const char* set : kKernelSets) {
        if (!rkit::SelectKernels(set))
            continue;
        // w = 40 and h = 6 halve exactly to 20 by 3, so each output covers one whole 2x2 block.
        const auto got = KitResize({RefFilter::Super}, pixels, {w, h}, {w / 2, h / 2}, channels);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int c = 0; c < channels; ++c) {
                    auto at = [&](int sx, int sy) { return pixels[(sy * w + sx) * channels + c]; };
                    const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1)
                                    + at(2 * x + 1, 2 * y + 1);
                    // (sum + 2) / 4 rounds the mean half up: a sum of 6 gives 2, a sum of 5 gives
                    // 1. ASSERT ends the test at the first mismatch, not just this kernel set.
                    ASSERT_EQ(got[(y * (w / 2) + x) * channels + c], (sum + 2) / 4) << set << " " << x << "," << y;
                }
    }
}

// Every kernel's weights must add to exactly one level, so a flat picture keeps its value. The
// levels 0 and 255 check this at both ends of the byte range, and 16x16 to 16x5 leaves one side
// unscaled.
TEST(ResizeKit, ConstantPictureStaysConstant)
{
    const std::pair<ImageSize, ImageSize> sizes[] = {{{9, 7}, {31, 17}}, {{90, 50}, {11, 9}}, {{16, 16}, {16, 5}}};
    for (const RefKernel& k : kFilters)
        for (const auto& [src, dst] : sizes) {
            if (k.filter == RefFilter::Super && (dst.width > src.width || dst.height > src.height))
                continue;
            // Counting bytes equal to the level catches any change, including the 0xa5 that
            // KitResize leaves in unwritten bytes.
            for (uint8_t level : {uint8_t{0}, uint8_t{1}, uint8_t{128}, uint8_t{255}}) {
                const std::vector<uint8_t> pixels(static_cast<size_t>(src.width) * src.height * 4, level);
                const auto got = KitResize(k, pixels, src, dst, 4);
                EXPECT_EQ(std::count(got.begin(), got.end(), level), static_cast<ptrdiff_t>(got.size()))
                    << FilterName(k) << " level " << int(level) << " " << dst.width << "x" << dst.height;
            }
        }
}

TEST(ResizeKit, EqualSizesAreTheIdentity)
{
    // These kernels are held to passing pixels through unchanged at scale 1. The other kFilters
    // entries are not checked here.
    const RefKernel identities[] = {
        {RefFilter::Nearest}, {RefFilter::Linear}, {RefFilter::Cubic, 0.0, 0.5}, {RefFilter::Lanczos3},
        {RefFilter::Linear, 0, 0, true}, {RefFilter::Lanczos3, 0, 0, true}};
    for (const RefKernel& k : identities)
        for (int channels : {1, 4}) {
            const auto pixels = Noise(static_cast<size_t>(37) * 11 * channels, 9);
            EXPECT_EQ(KitResize(k, pixels, {37, 11}, {37, 11}, channels), pixels) << FilterName(k) << channels;
        }
}

// A negative step walks rows upward. Reading a row-reversed copy from its last row up must give
// the upright result, and writing upward must give that result's rows in reverse order.
TEST(ResizeKit, NegativeStridesFlip)
{
    const ImageSize src{23, 9}, dst{30, 7};
    const int channels = 4, srcRow = src.width * channels, dstRow = dst.width * channels;
    const auto pixels = Noise(static_cast<size_t>(srcRow) * src.height, 5);
    // flipped holds the source rows in reverse order: its row 0 is source row 8.
    std::vector<uint8_t> flipped(pixels.size());
    for (int y = 0; y < src.height; ++y)
        std::memcpy(&flipped[y * srcRow], &pixels[(src.height - 1 - y) * srcRow], srcRow);
    for (const RefKernel& k :
         {RefKernel{RefFilter::Nearest}, RefKernel{RefFilter::Linear}, RefKernel{RefFilter::Lanczos3}}) {
        const auto upright = KitResize(k, pixels, src, dst, channels);
        Prepared p;
        ASSERT_GE(Prepare(k, src, dst, channels, p), 0);
        // The source read bottom-up gives the flipped source's result...
        GuardedBuffer in(pixels.size(), 0, GuardedBuffer::Guard::Before);
        std::memcpy(in.data(), flipped.data(), flipped.size());
        GuardedBuffer out(upright.size());
        // The pointer is the copy's last row, which is the original's first. Stepping back by
        // srcRow visits the original rows in order.
        ASSERT_GE(Resize(k, channels, in.data() + (src.height - 1) * srcRow, -srcRow, out.data(), dstRow, {0, 0}, dst,
                         p),
                  0);
        EXPECT_TRUE(std::equal(upright.begin(), upright.end(), out.data())) << FilterName(k);
        // ...and written bottom-up, the result turned over.
        std::memcpy(in.data(), pixels.data(), pixels.size());
        // The destination starts at its last row and steps back, so output row 0 lands at the
        // bottom.
        ASSERT_GE(Resize(k, channels, in.data(), srcRow, out.data() + (dst.height - 1) * dstRow, -dstRow, {0, 0}, dst,
                         p),
                  0);
        for (int y = 0; y < dst.height; ++y)
            EXPECT_EQ(0, std::memcmp(out.data() + y * dstRow, &upright[(dst.height - 1 - y) * dstRow], dstRow))
                << FilterName(k) << " row " << y;
    }
}

TEST(ResizeKit, WritesOnlyTheDestinationRectangle)
{
    // Rows with spare bytes at both ends, a sentinel around the picture.
    const ImageSize src{50, 20}, dst{41, 13};
    // Each canvas row is 41 × 4 + 2 × 7 = 178 bytes, and the picture starts 7 bytes in. One spare
    // row above and one below give 15 rows, or 2670 bytes.
    const int channels = 4, margin = 7, stride = dst.width * channels + 2 * margin;
    const auto pixels = Noise(static_cast<size_t>(src.width) * src.height * channels, 11);
    for (const RefKernel& k : kFilters) {
        Prepared p;
        ASSERT_GE(Prepare(k, src, dst, channels, p), 0);
        std::vector<uint8_t> canvas(static_cast<size_t>(stride) * (dst.height + 2), 0x5a);
        // The picture starts one row and one margin into the canvas, and its step is the padded
        // row, not the packed width.
        ASSERT_GE(Resize(k, channels, pixels.data(), src.width * channels, canvas.data() + stride + margin, stride,
                         {0, 0}, dst, p),
                  0);
        // Every byte outside rows 1 to 13 and columns 7 to 170 of the canvas must still hold 0x5a.
        for (size_t i = 0; i < canvas.size(); ++i) {
            const size_t row = i / stride, column = i % stride;
            const bool inside = row >= 1 && row <= static_cast<size_t>(dst.height) && column >= size_t{margin}
                                && column < size_t{margin} + dst.width * channels;
            if (!inside) {
                ASSERT_EQ(canvas[i], 0x5a) << FilterName(k) << " byte " << i;
            }
        }
    }
}

// Frame-sized destinations take the kernels' streaming stores, whose lines
// straddle the steps unless the rows are 64-byte aligned: every set writes
// what the portable one does, and nothing around the rows.
TEST(ResizeKit, LargeLinearDestinationMatchesPortableAtAnyAlignment)
{
    // With 4 channels the rows are 2896 and 2800 bytes, and the 64-byte margins are rounded up to
    // strides of 3072 and 2944.
    KernelScope scope;
    const std::pair<ImageSize, ImageSize> sizes[] = {
        {{483, 481}, {724, 730}}, // taps of each block within one load
        {{1500, 300}, {700, 760}}, // a shrink too wide for that
    };
    const int channels = 4, margin = 64;
    for (const auto& [src, dst] : sizes) {
        const auto pixels = Noise(static_cast<size_t>(src.width) * src.height * channels, 19);
        Prepared p;
        ASSERT_GE(Prepare({RefFilter::Linear}, src, dst, channels, p), 0);
        // The stride is a multiple of 64, so when the first row starts on a 64-byte boundary,
        // every row does.
        const int row = dst.width * channels, stride = (row + 2 * margin + 63) / 64 * 64;
        std::vector<uint8_t> portable;
        for (const char* set : kKernelSets) {
            if (!rkit::SelectKernels(set))
                continue;
            // Shifts of 0, 4 and 36 bytes put the rows on, and then off, 64-byte boundaries; 4
            // keeps whole pixels.
            for (int misalign : {0, 4, 36}) {
                SCOPED_TRACE(std::string(set) + " misaligned by " + std::to_string(misalign));
                // The extra 64 bytes leave room to move the start up to the next 64-byte boundary.
                std::vector<uint8_t> canvas(static_cast<size_t>(stride) * (dst.height + 2) + 64, 0x5a);
                // line is the distance from the vector's data to the next multiple of 64: 0 when
                // it already is one, 12 when it sits at 52 past one.
                const size_t line = (64 - reinterpret_cast<uintptr_t>(canvas.data()) % 64) % 64;
                // With misalign 0 the picture starts on a boundary, since line, stride and the
                // 64-byte margin all keep alignment.
                uint8_t* out = canvas.data() + line + stride + margin + misalign;
                ASSERT_GE(Resize({RefFilter::Linear}, channels, pixels.data(), src.width * channels, out, stride,
                                 {0, 0}, dst, p),
                          0);
                std::vector<uint8_t> got;
                for (int y = 0; y < dst.height; ++y)
                    got.insert(got.end(), out + static_cast<size_t>(y) * stride,
                               out + static_cast<size_t>(y) * stride + row);
                // The baseline comes from the first accepted set at misalign 0. Every later set
                // and shift must equal it, so alignment alone can change no output byte.
                if (portable.empty())
                    portable = got;
                else
                    EXPECT_EQ(got, portable) << "differs from the portable kernels";
                size_t stray = 0;
                for (size_t i = 0; i < canvas.size(); ++i) {
                    const ptrdiff_t at = static_cast<ptrdiff_t>(i) - (out - canvas.data());
                    // A byte counts as inside only if it lies in one of the dst.height rows and
                    // within the first row bytes of its step. The padding between rows must keep
                    // 0x5a as well.
                    const bool inside = at >= 0 && at / stride < dst.height && at % stride < row;
                    stray += !inside && canvas[i] != 0x5a;
                }
                EXPECT_EQ(stray, 0u);
            }
        }
    }
}

// A tile is resized on its own into a packed buffer of its own size. Its rows must equal the
// matching part of the whole resize, so placement depends only on offset. In the first case the
// tile at 13,6 of size 19x11 ends at 32,17, inside 45x29.
TEST(ResizeKit, TileMatchesTheWholePicture)
{
    struct Case
    {
        ImageSize src, dst;
        rkit::Point offset;
        ImageSize tile;
    };
    // The second starts its vector part within a period of repeating taps.
    const Case cases[] = {{{61, 33}, {45, 29}, {13, 6}, {19, 11}}, {{64, 30}, {96, 45}, {21, 5}, {60, 30}}};
    const int channels = 4;
    for (const auto& [src, dst, offset, tile] : cases) {
        const auto pixels = Noise(static_cast<size_t>(src.width) * src.height * channels, 13);
        // The cubic entry is antialiasing {0, 0.5}, so a tile also goes through the
        // ResizeAntialiasing path.
        for (const RefKernel& k : {RefKernel{RefFilter::Nearest}, RefKernel{RefFilter::Linear},
                                   RefKernel{RefFilter::Cubic, 0, 0.5, true}}) {
            const auto whole = KitResize(k, pixels, src, dst, channels);
            Prepared p;
            ASSERT_GE(Prepare(k, src, dst, channels, p), 0);
            std::vector<uint8_t> part(static_cast<size_t>(tile.width) * tile.height * channels);
            // The source is always the whole picture; offset and tile are in destination pixels,
            // and the output step is the tile's own width.
            ASSERT_GE(Resize(k, channels, pixels.data(), src.width * channels, part.data(), tile.width * channels,
                             offset, tile, p),
                      0);
            for (int y = 0; y < tile.height; ++y)
                EXPECT_EQ(0, std::memcmp(&part[y * tile.width * channels],
                                         &whole[((offset.y + y) * dst.width + offset.x) * channels],
                                         tile.width * channels))
                    << FilterName(k) << " " << dst.width << " wide, row " << y;
        }
    }
}

// The spec is copied to new storage and the original bytes are then overwritten with 0xee. The
// copy must still give the same result, so nothing in it can lead back to where it was built.
TEST(ResizeKit, SpecificationWorksAfterBeingMoved)
{
    const ImageSize src{40, 30}, dst{25, 35};
    const RefKernel k{RefFilter::Lanczos3, 0, 0, true};
    const auto pixels = Noise(static_cast<size_t>(src.width) * src.height * 4, 17);
    // The expected bytes come from a separate Prepare and resize inside KitResize.
    const auto expected = KitResize(k, pixels, src, dst, 4);
    Prepared p;
    ASSERT_GE(Prepare(k, src, dst, 4, p), 0);
    Prepared moved; // copies at other addresses
    // Only spec and work are copied; moved.init stays empty.
    moved.spec = p.spec;
    moved.work = p.work;
    std::fill(p.spec.begin(), p.spec.end(), 0xee);
    std::vector<uint8_t> out(expected.size());
    // Resize takes Prepared as const, and the kit writes into moved.work.
    ASSERT_GE(Resize(k, 4, pixels.data(), src.width * 4, out.data(), dst.width * 4, {0, 0}, dst, moved), 0);
    EXPECT_EQ(out, expected);
}

// Antialiasing has no effect on Nearest and Super, and GetSize says so with StsAntialiasIgnored
// while still reporting a size. For Linear the same request is StsNoErr.
TEST(ResizeKit, WarnsWhereItHasNothingToDo)
{
    int specSize = -1, initSize = -1;
    EXPECT_EQ(rkit::GetSize({10, 10}, {5, 5}, rkit::Nearest, 1, &specSize, &initSize), rkit::StsAntialiasIgnored);
    EXPECT_GT(specSize, 0);
    EXPECT_EQ(rkit::GetSize({10, 10}, {5, 5}, rkit::Super, 1, &specSize, &initSize), rkit::StsAntialiasIgnored);
    EXPECT_EQ(rkit::GetSize({10, 10}, {5, 5}, rkit::Linear, 1, &specSize, &initSize), rkit::StsNoErr);

    // A destination without pixels: a warning at every step, nothing written.
    Prepared p;
    // Zero destination columns with seven rows: Prepare reports StsNoOperation, since no step
    // before or inside it fails.
    EXPECT_EQ(Prepare({RefFilter::Linear}, {10, 10}, {0, 7}, 1, p), rkit::StsNoOperation);
    uint8_t src[100] = {}, dst[16];
    std::memset(dst, 0x77, sizeof dst);
    // The dst step of 16 bytes is the whole array; all 16 bytes must keep 0x77 afterwards.
    EXPECT_EQ(Resize({RefFilter::Linear}, 1, src, 10, dst, 16, {0, 0}, {0, 7}, p), rkit::StsNoOperation);
    EXPECT_EQ(std::count(dst, dst + 16, 0x77), 16);
}

// Pairs a label with a deferred call; nothing runs until the test invokes it.
struct FailureCase
{
    const char* name;
    std::function<int()> call;
};

// Each case breaks one argument and leaves the rest valid. The vectors and sizes are static, so
// the lambdas can still reach them when the test runs the calls after this function has returned.
// [=] copies ok, border and the spec pointer into each lambda.
std::vector<FailureCase> FailureCases()
{
    static int specSize, initSize;
    // The blocks are sized generously for 16x16 pictures with up to four channels, so no case
    // fails for want of room.
    static std::vector<uint8_t> block(1 << 16), init(1 << 12), work(1 << 16), pixels(1 << 14);
    auto* spec = reinterpret_cast<rkit::Spec*>(block.data());
    const ImageSize ok{16, 16};
    const uint8_t border[4] = {};
    // Builds a valid 16x16 to 8x8 linear spec in block. Each case that needs a ready spec calls it
    // first, so the cases do not depend on running order.
    auto linearReady = [=] { return rkit::InitLinear(ok, {8, 8}, spec); };
    return {
        {"size query without outputs", [=] { return rkit::GetSize(ok, ok, rkit::Linear, 0, nullptr, &initSize); }},
        {"negative source", [=] { return rkit::GetSize({-1, 5}, ok, rkit::Linear, 0, &specSize, &initSize); }},
        {"negative destination", [=] { return rkit::GetSize(ok, {5, -2}, rkit::Nearest, 0, &specSize, &initSize); }},
        {"unknown type", [=] { return rkit::GetSize(ok, ok, 3, 0, &specSize, &initSize); }},
        {"linear of one column", [=] { return rkit::GetSize({1, 8}, ok, rkit::Linear, 0, &specSize, &initSize); }},
        {"linear of one row", [=] { return rkit::InitLinear({8, 1}, ok, spec); }},
        {"cubic of three rows", [=] { return rkit::InitCubic({8, 3}, ok, 0, 0.5f, spec, init.data()); }},
        {"Lanczos of three columns", [=] { return rkit::InitLanczos({3, 8}, ok, 3, spec, init.data()); }},
        {"antialiasing Lanczos of three columns",
         [=] { return rkit::GetSize({3, 8}, ok, rkit::Lanczos, 1, &specSize, &initSize); }},
        {"super-sampling that enlarges", [=] { return rkit::InitSuper({8, 8}, {9, 4}, spec); }},
        {"empty source", [=] { return rkit::InitNearest({0, 8}, {4, 4}, spec); }},
        {"null specification", [=] { return rkit::InitLinear(ok, ok, nullptr); }},
        {"cubic without init buffer", [=] { return rkit::InitCubic(ok, ok, 0, 0.5f, spec, nullptr); }},
        {"cubic B out of range", [=] { return rkit::InitCubic(ok, ok, 1.5f, 0, spec, init.data()); }},
        {"cubic C not a number", [=] { return rkit::InitCubic(ok, ok, 0, std::nanf(""), spec, init.data()); }},
        {"Lanczos with 5 lobes", [=] { return rkit::InitLanczos(ok, ok, 5, spec, init.data()); }},
        {"buffer for 3 channels", [=] {
             // Its status is ignored; only the call after it must fail.
             linearReady();
             int size;
             return rkit::GetBufferSize(spec, {8, 8}, 3, &size);
         }},
        {"null source", [=] {
             linearReady();
             // The steps are packed widths: 16 bytes for a 16-pixel source row and 8 for an
             // 8-pixel destination row, at one channel.
             return rkit::ResizeLinear_C1(nullptr, 16, pixels.data(), 8, {0, 0}, {8, 8}, rkit::BorderRepl, border, spec,
                                          work.data());
         }},
        {"null destination", [=] {
             linearReady();
             // At four channels the same packed steps are 64 and 32 bytes.
             return rkit::ResizeLinear_C4(pixels.data(), 64, nullptr, 32, {0, 0}, {8, 8}, rkit::BorderRepl, border,
                                          spec, work.data());
         }},
        {"null work buffer", [=] {
             linearReady();
             return rkit::ResizeLinear_C1(pixels.data(), 16, pixels.data(), 8, {0, 0}, {8, 8}, rkit::BorderRepl,
                                          border, spec, nullptr);
         }},
        {"resize of another type", [=] {
             linearReady();
             return rkit::ResizeCubic_C1(pixels.data(), 16, pixels.data(), 8, {0, 0}, {8, 8}, rkit::BorderRepl, border,
                                         spec, work.data());
         }},
        {"antialiasing resize of a plain specification", [=] {
             linearReady();
             return rkit::ResizeAntialiasing_C1(pixels.data(), 16, pixels.data(), 8, {0, 0}, {8, 8}, rkit::BorderRepl,
                                                border, spec, work.data());
         }},
        {"tile outside the destination", [=] {
             linearReady();
             // The tile starts at column 4 and is 5 wide, so it would end at column 9 of an
             // 8-column destination.
             return rkit::ResizeLinear_C1(pixels.data(), 16, pixels.data(), 8, {4, 0}, {5, 8}, rkit::BorderRepl,
                                          border, spec, work.data());
         }},
        {"unknown border", [=] {
             linearReady();
             return rkit::ResizeLinear_C1(pixels.data(), 16, pixels.data(), 8, {0, 0}, {8, 8},
                                          static_cast<rkit::BorderType>(7), border, spec, work.data());
         }},
        {"unprepared specification", [=] {
             // Zeroing the first 64 bytes wipes what earlier cases' Init calls left in block, so
             // the spec reaches the resize unprepared.
             std::fill(block.begin(), block.begin() + 64, 0);
             return rkit::ResizeNearest_C1(pixels.data(), 16, pixels.data(), 8, {0, 0}, {8, 8}, spec, work.data());
         }},
    };
}

TEST(ResizeKit, FailuresReturnNegativeStatuses)
{
    // Every case must return a negative status; the label names the case that does not.
    for (const FailureCase& c : FailureCases())
        EXPECT_LT(c.call(), 0) << c.name;
}

} // namespace

} // namespace imaging
