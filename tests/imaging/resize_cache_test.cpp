// The resize cache's protocol, observed through its allocation and kit-call
// hooks, and the operations' choice of filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "imaging/ResizeCache.h"
#include "imaging/ResizeKit.h"
#include "tests/imaging/resize_support.h"

namespace imaging {

using namespace resize_test;

namespace {

// Collects everything the hooks see: kit calls by kind, each granted block with its size and
// alignment in grant order, and each released block in release order. `live` holds the blocks
// granted but not yet released.
struct Recorder
{
    std::map<ResizeKitCall, int> calls;
    std::vector<void*> allocated;
    std::vector<size_t> sizes;
    std::vector<size_t> alignments;
    std::vector<void*> released;
    std::map<void*, size_t> live;
    // Compared with the count of granted blocks, which a refusal does not raise. A refusal resets
    // it to -1, so each setting refuses only one allocation.
    int failAllocation = -1; // index of the allocation to refuse
};

// The hooks receive no context pointer, so they reach the fixture's Recorder through this global,
// set in SetUp and cleared in TearDown.
Recorder* g_recorder = nullptr;

void* RecordAllocate(size_t bytes, size_t alignment)
{
    Recorder& r = *g_recorder;
    const int index = static_cast<int>(r.allocated.size());
    if (index == r.failAllocation) {
        r.failAllocation = -1;
        return nullptr;
    }
#ifdef _WIN32
    void* block = _aligned_malloc(bytes, alignment);
#else
    void* block = std::aligned_alloc(alignment, bytes);
#endif
    r.allocated.push_back(block);
    r.sizes.push_back(bytes);
    r.alignments.push_back(alignment);
    r.live[block] = bytes;
    return block;
}

void RecordRelease(void* block)
{
    g_recorder->released.push_back(block);
    // erase returns 1 only for a live block, so a double release or a foreign pointer fails the
    // test.
    EXPECT_EQ(g_recorder->live.erase(block), 1u) << "freed a block it did not allocate";
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

// Counts calls per kind only; the int argument is ignored.
void RecordKitCall(ResizeKitCall call, int) { ++g_recorder->calls[call]; }

const ResizeCacheHooks kHooks = {RecordAllocate, RecordRelease, RecordKitCall};

class ResizeCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        rkit::InitLibrary();
        g_recorder = &m_rec;
        // Installed after InitLibrary, so every cached and cache-less call in these tests goes
        // through the recorder.
        SetResizeCacheHooks(&kHooks);
    }
    void TearDown() override
    {
        // The hooks are removed before the leak check. The caches are locals of the test bodies
        // and already destroyed, so any block still live was never released.
        SetResizeCacheHooks(nullptr);
        g_recorder = nullptr;
        EXPECT_TRUE(m_rec.live.empty()) << m_rec.live.size() << " blocks left";
    }

    // operator[] yields 0 for a kind never seen.
    int Calls(ResizeKitCall call) { return m_rec.calls[call]; }
    int Preparations() { return Calls(ResizeKitCall::Prepare); }

    Recorder m_rec;
};

struct Picture
{
    // The stride is tight at width × channels, and the seed picks the Noise contents, so Pictures
    // with different seeds start different.
    Picture(ImageSize s, int channels, uint32_t seed = 1)
        : size(s), stride(s.width * channels), pixels(Noise(static_cast<size_t>(stride) * s.height, seed))
    {
    }
    ImageSize size;
    int32_t stride;
    std::vector<uint8_t> pixels;
    uint8_t* data() { return pixels.data(); }
};

// The expected block size is the request rounded up to 128, plus 128. For example 300 gives 384 +
// 128 = 512, 0 gives 128 and 128 gives 256.
size_t BlockFor(int request) { return (static_cast<size_t>(request) + 127) / 128 * 128 + 128; }

TEST_F(ResizeCacheTest, RepeatedCallOnlyResizes)
{
    Picture src({64, 40}, 1), dst({40, 25}, 1, 2);
    {
        CResizeCache cache;
        ASSERT_TRUE(ResizePlane(&cache, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size, 0));
        EXPECT_EQ(Calls(ResizeKitCall::SizeQuery), 1);
        EXPECT_EQ(Preparations(), 1);
        EXPECT_EQ(Calls(ResizeKitCall::BufferQuery), 1);
        // First use: one size query, one preparation, one buffer query and three blocks.
        ASSERT_EQ(m_rec.allocated.size(), 3u);
        EXPECT_EQ(cache.m_bValid, 1);

        // Spec, init buffer, work buffer: the kit's requests rounded up to
        // 128 bytes, 128 to spare, 128-byte aligned.
        int specSize = 0, initSize = 0, workSize = 0;
        // Queried with rkit::Linear and antialias 0, the filter a plane call with flags 0 is
        // checked against below.
        ASSERT_GE(rkit::GetSize(src.size, dst.size, rkit::Linear, 0, &specSize, &initSize), 0);
        // The work-buffer size depends on the spec, so it is asked of the cache's own spec, for
        // one channel.
        ASSERT_GE(rkit::GetBufferSize(static_cast<const rkit::Spec*>(cache.m_pSpec), dst.size, 1, &workSize), 0);
        EXPECT_EQ(m_rec.sizes, (std::vector<size_t>{BlockFor(specSize), BlockFor(initSize), BlockFor(workSize)}));
        EXPECT_EQ(m_rec.allocated, (std::vector<void*>{cache.m_pSpec, cache.m_pInitBuffer, cache.m_pWorkBuffer}));
        for (size_t alignment : m_rec.alignments)
            EXPECT_EQ(alignment, 128u);

        // The first output is kept and the destination zeroed, so the cached call must rewrite
        // every byte to match.
        const auto first = dst.pixels;
        std::fill(dst.pixels.begin(), dst.pixels.end(), 0);
        ASSERT_TRUE(ResizePlane(&cache, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size, 0));
        EXPECT_EQ(Calls(ResizeKitCall::Resize), 2);
        EXPECT_EQ(Calls(ResizeKitCall::SizeQuery), 1);
        EXPECT_EQ(Preparations(), 1);
        EXPECT_EQ(Calls(ResizeKitCall::BufferQuery), 1);
        EXPECT_EQ(m_rec.allocated.size(), 3u) << "a cache hit allocates nothing";
        EXPECT_EQ(dst.pixels, first);
        EXPECT_LE(MaxDifference(dst.pixels, ReferenceResize({RefFilter::Linear}, src.pixels, 64, 40, 40, 25, 1)), 1);
    }
    // The destructor frees the work buffer, the init buffer, the spec.
    EXPECT_EQ(m_rec.released, (std::vector<void*>{m_rec.allocated[2], m_rec.allocated[1], m_rec.allocated[0]}));
}

// Two calls that differ in one part of the cache key.
struct ChangeCase
{
    const char* name;
    std::function<bool(CResizeCache*, Picture&, Picture&)> first, second;
};

bool Rgb32(CResizeCache* c, Picture& s, Picture& d, uint32_t flags)
{
    return ResizeRGB32(c, s.data(), s.stride, s.size, d.data(), d.stride, d.size, flags);
}

TEST_F(ResizeCacheTest, AnyKeyChangePreparesAgain)
{
    // Codes 4 and 6 both give rkit::Cubic, as CodesChooseTheOperation shows, but they differ in
    // mode, and that alone must force a new preparation.
    const ChangeCase cases[] = {
        {"antialiasing on",
         [](CResizeCache* c, Picture& s, Picture& d) {
             return ResizePlane(c, s.data(), s.stride, s.size, d.data(), d.stride, d.size, 0);
         },
         [](CResizeCache* c, Picture& s, Picture& d) {
             return ResizePlane(c, s.data(), s.stride, s.size, d.data(), d.stride, d.size, 1);
         }},
        {"antialiasing value as received",
         [](CResizeCache* c, Picture& s, Picture& d) {
             // 1 and then 2 count as different keys, so the antialias argument is compared as
             // given, not as true or false.
             return ResizePlane(c, s.data(), s.stride, s.size, d.data(), d.stride, d.size, 1);
         },
         [](CResizeCache* c, Picture& s, Picture& d) {
             return ResizePlane(c, s.data(), s.stride, s.size, d.data(), d.stride, d.size, 2);
         }},
        {"code 4 then 6, the same filter", [](CResizeCache* c, Picture& s, Picture& d) { return Rgb32(c, s, d, 4); },
         [](CResizeCache* c, Picture& s, Picture& d) { return Rgb32(c, s, d, 6); }},
        {"code 2 antialiasing bit", [](CResizeCache* c, Picture& s, Picture& d) { return Rgb32(c, s, d, 2); },
         [](CResizeCache* c, Picture& s, Picture& d) { return Rgb32(c, s, d, 2 | kResizeAntialias); }},
        {"smaller destination", [](CResizeCache* c, Picture& s, Picture& d) { return Rgb32(c, s, d, 16); },
         [](CResizeCache* c, Picture& s, Picture& d) {
             // A destination one pixel narrower, built anew inside each call.
             Picture smaller({d.size.width - 1, d.size.height}, 4);
             return Rgb32(c, s, smaller, 16);
         }},
    };
    for (const ChangeCase& k : cases) {
        Picture src({48, 36}, 4), dst({30, 20}, 4);
        CResizeCache cache;
        ASSERT_TRUE(k.first(&cache, src, dst)) << k.name;
        ASSERT_TRUE(k.first(&cache, src, dst)) << k.name;
        // The second identical call was a hit, so `before` includes exactly one preparation for
        // this case.
        const int before = Preparations();
        ASSERT_TRUE(k.second(&cache, src, dst)) << k.name;
        EXPECT_EQ(Preparations(), before + 1) << k.name;
        ASSERT_TRUE(k.second(&cache, src, dst)) << k.name;
        EXPECT_EQ(Preparations(), before + 1) << k.name << ": the new key is kept";
    }
}

TEST_F(ResizeCacheTest, FailedResizePreparesAgainNextTime)
{
    Picture src({32, 32}, 1), dst({16, 16}, 1);
    CResizeCache cache;
    ASSERT_TRUE(ResizePlane(&cache, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size, 0));
    // Null source with an unchanged key: nothing is prepared again, the resize itself fails, and
    // m_bValid is cleared.
    EXPECT_FALSE(ResizePlane(&cache, nullptr, src.stride, src.size, dst.data(), dst.stride, dst.size, 0));
    EXPECT_EQ(cache.m_bValid, 0);
    EXPECT_EQ(Preparations(), 1) << "the key matched; only the resize ran";
    // With m_bValid at 0 the cache prepares again even though the key matches.
    ASSERT_TRUE(ResizePlane(&cache, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size, 0));
    EXPECT_EQ(Preparations(), 2);
    EXPECT_EQ(cache.m_bValid, 1);
}

TEST_F(ResizeCacheTest, WithoutCacheNothingRemains)
{
    Picture src({40, 30}, 4), dst({50, 20}, 4);
    for (uint32_t code : {1u, 2u, 4u, 8u, 16u, 2u | kResizeAntialias})
        ASSERT_TRUE(Rgb32(nullptr, src, dst, code)) << code;
    // Six cache-less calls, each allocating a spec, an init buffer and a work buffer: 6 × 3 = 18
    // blocks, all released again.
    EXPECT_EQ(m_rec.allocated.size(), 18u);
    EXPECT_EQ(m_rec.released.size(), 18u);
    // Each call's temporary frees work buffer, init buffer, spec.
    EXPECT_EQ(m_rec.released[0], m_rec.allocated[2]);
    EXPECT_EQ(m_rec.released[2], m_rec.allocated[0]);
}

struct FailureCase
{
    const char* name;
    std::function<bool(CResizeCache*)> call;
};

TEST_F(ResizeCacheTest, FailuresReturnFalseAndLeaveTheCacheInvalid)
{
    // Static, so the capture-less lambdas below can use them.
    static Picture src({16, 16}, 4), dst({8, 8}, 4);
    // Each case breaks one rule: a plane source under 2 pixels each way, a null pointer, a
    // negative size, a cubic or Lanczos source under 4 pixels, or super-sampling to a taller
    // picture (8 to 9 rows).
    const FailureCase cases[] = {
        {"plane one pixel wide",
         [](CResizeCache* c) { return ResizePlane(c, src.data(), 16, {1, 16}, dst.data(), 8, {8, 8}, 0); }},
        {"plane one row high",
         [](CResizeCache* c) { return ResizePlane(c, src.data(), 16, {16, 1}, dst.data(), 8, {8, 8}, 1); }},
        {"null source", [](CResizeCache* c) { return ResizePlane(c, nullptr, 16, {16, 16}, dst.data(), 8, {8, 8}, 0); }},
        {"null destination",
         [](CResizeCache* c) { return ResizeRGB32(c, src.data(), 64, {16, 16}, nullptr, 32, {8, 8}, 16); }},
        {"negative width",
         [](CResizeCache* c) { return ResizeRGB32(c, src.data(), 64, {-16, 16}, dst.data(), 32, {8, 8}, 2); }},
        {"negative destination height",
         [](CResizeCache* c) { return ResizeRGB32(c, src.data(), 64, {16, 16}, dst.data(), 32, {8, -8}, 1); }},
        {"cubic of three rows",
         [](CResizeCache* c) { return ResizeRGB32(c, src.data(), 64, {16, 3}, dst.data(), 32, {8, 8}, 5); }},
        {"Lanczos of three columns",
         [](CResizeCache* c) { return ResizeRGB32Lanczos(c, src.data(), 64, {3, 16}, dst.data(), 32, {8, 8}, 1); }},
        {"super-sampling that enlarges",
         [](CResizeCache* c) { return ResizeRGB32Super(c, src.data(), 64, {8, 8}, dst.data(), 32, {8, 9}, 0); }},
    };
    for (const FailureCase& k : cases) {
        CResizeCache cache;
        // Prepared first, so the failure has something to spoil.
        ASSERT_TRUE(ResizeRGB32(&cache, src.data(), 64, src.size, dst.data(), 32, dst.size, 2));
        EXPECT_FALSE(k.call(&cache)) << k.name;
        // Any failure leaves the cache marked invalid.
        EXPECT_EQ(cache.m_bValid, 0) << k.name;
        // The same call must also fail on the cache-less route.
        EXPECT_FALSE(k.call(nullptr)) << k.name << " without a cache";
    }
}

TEST_F(ResizeCacheTest, EmptyDestinationSucceedsWithoutWriting)
{
    Picture src({16, 16}, 4);
    std::vector<uint8_t> dst(64, 0x3c);
    CResizeCache cache;
    for (int round = 0; round < 2; ++round) {
        // A 0 × 16 or 16 × 0 destination returns true, and all 64 filler bytes must stay 0x3c.
        EXPECT_TRUE(ResizeRGB32(&cache, src.data(), 64, src.size, dst.data(), 64, {0, 16}, 16));
        EXPECT_TRUE(ResizePlane(nullptr, src.data(), 64, src.size, dst.data(), 64, {16, 0}, 0));
    }
    // The cached call prepares in round 0 and hits in round 1, while the cache-less call prepares
    // in both rounds: 1 + 2 = 3.
    EXPECT_EQ(Preparations(), 3) << "only the calls without a cache prepare again";
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0x3c), 64);
}

TEST_F(ResizeCacheTest, RefusedAllocationKeepsTheOldBlock)
{
    Picture src({64, 64}, 4), small({16, 16}, 4), large({200, 100}, 4);
    CResizeCache cache;
    ASSERT_TRUE(Rgb32(&cache, src, small, 16));
    void* const oldWork = cache.m_pWorkBuffer;
    void* const oldSpec = cache.m_pSpec;

    // Refuse the third allocation of the next preparation: the work buffer.
    m_rec.failAllocation = static_cast<int>(m_rec.allocated.size()) + 2;
    std::fill(large.pixels.begin(), large.pixels.end(), 0x11);
    // The 200 × 100 destination changes the key, so the cache prepares again with bigger blocks.
    EXPECT_FALSE(Rgb32(&cache, src, large, 16));
    EXPECT_EQ(cache.m_bValid, 0);
    EXPECT_EQ(cache.m_pWorkBuffer, oldWork) << "the old block stays with the cache";
    EXPECT_NE(cache.m_pSpec, oldSpec) << "the spec was reallocated before";
    EXPECT_EQ(m_rec.live.count(oldWork), 1u);
    EXPECT_EQ(Calls(ResizeKitCall::Resize), 1) << "the smaller block never reaches the kit";
    // The failed call left every destination byte at 0x11.
    EXPECT_EQ(std::count(large.pixels.begin(), large.pixels.end(), 0x11), static_cast<ptrdiff_t>(large.pixels.size()));

    // The refusal was one-shot, so this retry prepares fully and succeeds.
    ASSERT_TRUE(Rgb32(&cache, src, large, 16));
    EXPECT_EQ(cache.m_bValid, 1);

    // A first preparation whose spec cannot be had leaves no block at all.
    CResizeCache fresh;
    // Refuse the very next allocation: the spec of the fresh cache's first preparation.
    m_rec.failAllocation = static_cast<int>(m_rec.allocated.size());
    EXPECT_FALSE(Rgb32(&fresh, src, small, 2));
    EXPECT_EQ(fresh.m_pSpec, nullptr);
    EXPECT_EQ(fresh.m_bValid, 0);
}

// The cache fields a flag code must produce, and the named operation that must give the same
// bytes.
struct CodeCase
{
    uint32_t flags;
    ImageSize dst;
    int32_t mode;
    int32_t interpolation;
    int32_t antialias;
    bool (*same)(CResizeCache*, const uint8_t*, int32_t, ImageSize, uint8_t*, int32_t, ImageSize, int32_t);
};

TEST_F(ResizeCacheTest, CodesChooseTheOperation)
{
    const ImageSize srcSize{48, 40};
    // With code 8, a destination at least as wide as the source (48 or 60 against 48) gives cubic
    // mode 4. A narrower one (24) gives super-sampling mode 8, though the height shrinks in all
    // three. Codes 0, 3, 12 and 17 all give nearest. Bits 16 and 30 beside code 2 leave antialias
    // at 0, while kResizeAntialias sets it.
    const CodeCase cases[] = {
        {8, {48, 20}, 4, rkit::Cubic, 0, ResizeRGB32Cubic},     // as wide as the source: cubic
        {8, {60, 20}, 4, rkit::Cubic, 0, ResizeRGB32Cubic},
        {8 | kResizeAntialias, {24, 20}, 8, rkit::Super, 1, ResizeRGB32Super},
        {8, {24, 20}, 8, rkit::Super, 0, ResizeRGB32Super},
        {0, {30, 50}, 1, rkit::Nearest, 0, ResizeRGB32Nearest},
        {3, {30, 50}, 1, rkit::Nearest, 0, ResizeRGB32Nearest},
        {12, {30, 50}, 1, rkit::Nearest, 0, ResizeRGB32Nearest},
        {17, {30, 50}, 1, rkit::Nearest, 0, ResizeRGB32Nearest},
        {1 | kResizeAntialias, {30, 50}, 1, rkit::Nearest, 1, ResizeRGB32Nearest},
        {2 | kResizeAntialias, {20, 15}, 2, rkit::Linear, 1, ResizeRGB32Linear},
        {2 | (1u << 16) | (1u << 30), {20, 15}, 2, rkit::Linear, 0, ResizeRGB32Linear},
        {4, {20, 15}, 4, rkit::Cubic, 0, ResizeRGB32Cubic},
        {5 | kResizeAntialias, {20, 15}, 5, rkit::Cubic, 1, ResizeRGB32BSpline},
        {6, {20, 15}, 6, rkit::Cubic, 0, ResizeRGB32CatmullRom},
        {7, {20, 15}, 7, rkit::Cubic, 0, ResizeRGB32B05C03},
        {16 | kResizeAntialias, {20, 15}, 16, rkit::Lanczos, 1, ResizeRGB32Lanczos},
    };
    Picture src(srcSize, 4);
    for (const CodeCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << k.flags);
        // Different seeds, so equal outputs show both calls wrote the same bytes, not that both
        // left them alone.
        Picture viaCode(k.dst, 4, 3), direct(k.dst, 4, 4);
        CResizeCache cache;
        ASSERT_TRUE(Rgb32(&cache, src, viaCode, k.flags));
        EXPECT_EQ(cache.m_nMode, k.mode);
        EXPECT_EQ(cache.m_nInterpolation, k.interpolation);
        EXPECT_EQ(cache.m_bAntialias, k.antialias);
        EXPECT_EQ(cache.m_nChannels, 4);
        // The direct call gets the antialias value the code produced.
        ASSERT_TRUE(k.same(nullptr, src.data(), src.stride, src.size, direct.data(), direct.stride, direct.size,
                           k.antialias));
        EXPECT_EQ(viaCode.pixels, direct.pixels);
    }
}

struct OperationCase
{
    const char* name;
    bool (*operation)(CResizeCache*, const uint8_t*, int32_t, ImageSize, uint8_t*, int32_t, ImageSize, int32_t);
    RefKernel kernel;
};

TEST_F(ResizeCacheTest, OperationsUseTheirFilters)
{
    const OperationCase cases[] = {
        {"nearest", ResizeRGB32Nearest, {RefFilter::Nearest}},
        {"linear", ResizeRGB32Linear, {RefFilter::Linear}},
        {"cubic", ResizeRGB32Cubic, {RefFilter::Cubic, 0.0, 0.5}},
        {"B-spline", ResizeRGB32BSpline, {RefFilter::Cubic, 1.0, 0.0}},
        {"Catmull-Rom", ResizeRGB32CatmullRom, {RefFilter::Cubic, 0.0, 0.5}},
        {"B 0.5 C 0.3", ResizeRGB32B05C03, {RefFilter::Cubic, 0.5, 0.3}},
        {"super-sampling", ResizeRGB32Super, {RefFilter::Super}},
        {"Lanczos", ResizeRGB32Lanczos, {RefFilter::Lanczos3}},
    };
    const ImageSize srcSize{45, 31}, dstSize{19, 14};
    Picture src(srcSize, 4, 21);
    for (const OperationCase& k : cases)
        for (int32_t antialias : {0, 1}) {
            RefKernel kernel = k.kernel;
            // Nearest and super-sampling are checked against references without antialiasing
            // whatever the argument.
            kernel.antialias = antialias && kernel.filter != RefFilter::Nearest && kernel.filter != RefFilter::Super;
            const auto expected = ReferenceResize(kernel, src.pixels, 45, 31, 19, 14, 4);
            Picture dst(dstSize, 4);
            ASSERT_TRUE(k.operation(nullptr, src.data(), src.stride, src.size, dst.data(), dst.stride, dst.size,
                                    antialias));
            // Nearest must match exactly, the other filters within 1.
            EXPECT_LE(MaxDifference(dst.pixels, expected), kernel.filter == RefFilter::Nearest ? 0 : 1) << k.name << " antialias " << antialias;
        }
}

// An operation called by its own name, with the sizes the imaging header
// says it refuses.
struct NamedOperation
{
    const char* name;
    int channels;
    bool (*call)(CResizeCache*, const uint8_t*, int32_t, ImageSize, uint8_t*, int32_t, ImageSize, int32_t);
    // The smaller of the source's width and height must reach this, or the call must fail.
    int32_t minimumSource; // pixels, each way
    // When false, any destination wider or taller than the source must be refused.
    bool enlarges;
    RefKernel kernel;
};

// Super never enlarges and accepts single-pixel sources. The cubic family and Lanczos need 4
// pixels each way, Linear and Plane 2.
const NamedOperation kNamedOperations[] = {
    {"Plane", 1, ResizePlane, 2, true, {RefFilter::Linear}},
    {"Nearest", 4, ResizeRGB32Nearest, 1, true, {RefFilter::Nearest}},
    {"Linear", 4, ResizeRGB32Linear, 2, true, {RefFilter::Linear}},
    {"Cubic", 4, ResizeRGB32Cubic, 4, true, {RefFilter::Cubic, 0.0, 0.5}},
    {"BSpline", 4, ResizeRGB32BSpline, 4, true, {RefFilter::Cubic, 1.0, 0.0}},
    {"CatmullRom", 4, ResizeRGB32CatmullRom, 4, true, {RefFilter::Cubic, 0.0, 0.5}},
    {"B05C03", 4, ResizeRGB32B05C03, 4, true, {RefFilter::Cubic, 0.5, 0.3}},
    {"Super", 4, ResizeRGB32Super, 1, false, {RefFilter::Super}},
    {"Lanczos", 4, ResizeRGB32Lanczos, 4, true, {RefFilter::Lanczos3}},
};

struct ThinSourceCase
{
    // Points into kNamedOperations, which outlives every test.
    const NamedOperation* operation;
    ImageSize src;
};

// 9 operations × 4 thin sources = 36 cases.
std::vector<ThinSourceCase> ThinSourceCases()
{
    std::vector<ThinSourceCase> cases;
    for (const NamedOperation& operation : kNamedOperations)
        for (ImageSize src : {ImageSize{1, 1}, ImageSize{2, 1}, ImageSize{1, 5}, ImageSize{8, 1}})
            cases.push_back({&operation, src});
    return cases;
}

// Inherits ResizeCacheTest's hooks and leak check.
class ThinSourceTest : public ResizeCacheTest, public testing::WithParamInterface<ThinSourceCase>
{};

// A source one pixel high or wide, its last byte against an inaccessible
// page, to the same size, half and double: read only inside, the result as
// documented, on every kernel set.
TEST_P(ThinSourceTest, ReadsOnlyTheSourceAndGivesTheDocumentedResult)
{
    const NamedOperation& op = *GetParam().operation;
    const ImageSize src = GetParam().src;
    const auto pixels = Noise(static_cast<size_t>(src.width) * src.height * op.channels, 7);
    // The source is copied into a guarded buffer so that a read past its last byte faults.
    GuardedBuffer in(pixels.size());
    std::memcpy(in.data(), pixels.data(), pixels.size());
    // Same size, half (never below 1) and double: a 1 × 5 source goes to 1 × 5, 1 × 2 and 2 × 10.
    const ImageSize destinations[] = {
        src, {std::max(1, src.width / 2), std::max(1, src.height / 2)}, {2 * src.width, 2 * src.height}};
    KernelScope scope;
    for (const char* set : kKernelSets) {
        // Sets that SelectKernels refuses on this processor are skipped.
        if (!rkit::SelectKernels(set))
            continue;
        for (const ImageSize dst : destinations)
            for (int32_t antialias : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << set << " to " << dst.width << "x" << dst.height << " antialias " << antialias);
                // Cubic from 8 × 1 has a minimum of 1 < 4, so every destination must be refused.
                // Super from 2 × 1 fits the same size and the half (1 × 1) but not the double (4 ×
                // 2).
                const bool fits = std::min(src.width, src.height) >= op.minimumSource &&
                                  (op.enlarges || (dst.width <= src.width && dst.height <= src.height));
                GuardedBuffer out(static_cast<size_t>(dst.width) * dst.height * op.channels);
                // Cache-less with tight strides, and the return value must equal `fits`.
                ASSERT_EQ(op.call(nullptr, in.data(), src.width * op.channels, src, out.data(), dst.width * op.channels,
                                  dst, antialias),
                          fits);
                if (!fits)
                    continue;
                const auto expected =
                    ReferenceResize(op.kernel, pixels, src.width, src.height, dst.width, dst.height, op.channels);
                EXPECT_LE(MaxDifference(std::vector<uint8_t>(out.data(), out.data() + out.size()), expected),
                          op.kernel.filter == RefFilter::Nearest ? 0 : 1);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(NamedOperations, ThinSourceTest, testing::ValuesIn(ThinSourceCases()),
                         [](const testing::TestParamInfo<ThinSourceCase>& info) {
                             // Names such as Cubic_8x1.
                             return std::string(info.param.operation->name) + "_" +
                                    std::to_string(info.param.src.width) + "x" + std::to_string(info.param.src.height);
                         });

} // namespace

} // namespace imaging
