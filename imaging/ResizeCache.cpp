/*
 * Adapts the kit's size query, preparation and resize calls to the cached operations the header
 * declares. Each public operation bundles its arguments into a Request and calls Run with a fixed
 * Recipe and channel count. Run compares the cache's stored key with the request. Only on a
 * mismatch does it store the new key and run Prepare, which queries sizes, reallocates the spec
 * and init blocks, initialises the spec and only then sizes the work block. Resize picks the kit
 * function from interpolation, antialiasing and channel count. Every block allocation and release,
 * and every kit status, passes through the global hooks, which tests can set.
 */
#include "imaging/ResizeCache.h"

#include <atomic>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "imaging/ResizeKit.h"

namespace imaging {

namespace {

// Reallocate rounds every request up to a multiple of this, so each block's size is a multiple of
// its alignment, as aligned_alloc expects.
constexpr size_t kBlockAlignment = 128;

// Written by SetResizeCacheHooks and read with relaxed loads on every allocation, release and kit
// call. Only the pointer is kept, so the pointed-to hooks must outlive any resize that can see
// them.
std::atomic<const ResizeCacheHooks*> g_hooks{nullptr};

// A hook allocator, when set, receives both the size and the 128-byte alignment; otherwise the
// platform's aligned allocator is used. A null result means failure, which Reallocate reports
// without touching the old block.
void* AllocateBlock(size_t bytes)
{
    const ResizeCacheHooks* hooks = g_hooks.load(std::memory_order_relaxed);
    if (hooks && hooks->allocate)
        return hooks->allocate(bytes, kBlockAlignment);
#ifdef _WIN32
    return _aligned_malloc(bytes, kBlockAlignment);
#else
    return std::aligned_alloc(kBlockAlignment, bytes);
#endif
}

// Takes the pointer by reference and nulls it afterwards, so the destructor and Reallocate can
// call it on a block never allocated or freed already. The release hook is used whenever one is
// set at the time of release.
void FreeBlock(void*& block)
{
    if (!block)
        return;
    const ResizeCacheHooks* hooks = g_hooks.load(std::memory_order_relaxed);
    if (hooks && hooks->release)
        hooks->release(block);
    else
#ifdef _WIN32
        _aligned_free(block);
#else
        std::free(block);
#endif
    block = nullptr;
}

// Returns each kit status unchanged after reporting it to the kitCall hook, so a call site can
// wrap a kit call and still test the result against 0.
int Observed(ResizeKitCall call, int status)
{
    const ResizeCacheHooks* hooks = g_hooks.load(std::memory_order_relaxed);
    if (hooks && hooks->kitCall)
        hooks->kitCall(call, status);
    return status;
}

// A block for the kit's request: rounded up to 128 bytes, 128 to spare. The
// old contents are not needed; if no new block can be had the old one stays.
bool Reallocate(void*& block, int request)
{
    // A request of 1000 gives (1000 + 127) / 128 * 128 = 1024, plus 128 spare, for 1152 bytes; a
    // request of 0 still gets a 128-byte block.
    const size_t bytes = (static_cast<size_t>(request) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment
                         + kBlockAlignment;
    void* fresh = AllocateBlock(bytes);
    // A false return makes Prepare fail, and Run then clears the cache's valid flag.
    if (!fresh)
        return false;
    FreeBlock(block);
    block = fresh;
    return true;
}

// mode is the operation's code and goes into the cache key, so cubic (4) and Catmull-Rom (6) still
// key apart although they share interpolation, b and c. b and c are read only on the cubic path.
struct Recipe
{
    int32_t mode;
    int32_t interpolation;
    float b;
    float c;
};

constexpr Recipe kNearest{1, rkit::Nearest, 0.0f, 0.0f};
constexpr Recipe kLinear{2, rkit::Linear, 0.0f, 0.0f};
constexpr Recipe kCubic{4, rkit::Cubic, 0.0f, 0.5f};
constexpr Recipe kBSpline{5, rkit::Cubic, 1.0f, 0.0f};
constexpr Recipe kCatmullRom{6, rkit::Cubic, 0.0f, 0.5f};
constexpr Recipe kB05C03{7, rkit::Cubic, 0.5f, 0.3f};
constexpr Recipe kSuper{8, rkit::Super, 0.0f, 0.0f};
constexpr Recipe kLanczos{16, rkit::Lanczos, 0.0f, 0.0f};
// Passed as lobes to both Lanczos initialisers, which accept only 2 or 3.
constexpr unsigned kLanczosLobes = 3;

// antialias is kept exactly as received, so 1 and 2 make different cache keys even though either
// one selects antialiasing.
struct Request
{
    const uint8_t* src;
    int32_t srcStride;
    ImageSize srcSize;
    uint8_t* dst;
    int32_t dstStride;
    ImageSize dstSize;
    int32_t antialias;
};

bool SameSize(ImageSize a, ImageSize b) { return a.width == b.width && a.height == b.height; }

// The blocks are reused only when every key field matches. The buffer pointers need no check,
// because m_bValid stays 1 only after Prepare has produced all three blocks.
bool HoldsKey(const CResizeCache& cache, const Recipe& recipe, int channels, const Request& r)
{
    return cache.m_bValid == 1 && SameSize(cache.m_srcSize, r.srcSize) && SameSize(cache.m_dstSize, r.dstSize)
           && cache.m_nChannels == channels && cache.m_nMode == recipe.mode
           && cache.m_nInterpolation == recipe.interpolation && cache.m_bAntialias == r.antialias;
}

// The key is marked valid before Prepare runs. Run resets m_bValid to 0 if Prepare fails, so a
// half-prepared cache is never taken as held.
void StoreKey(CResizeCache& cache, const Recipe& recipe, int channels, const Request& r)
{
    cache.m_srcSize = r.srcSize;
    cache.m_dstSize = r.dstSize;
    cache.m_nChannels = channels;
    cache.m_nMode = recipe.mode;
    cache.m_nInterpolation = recipe.interpolation;
    cache.m_bAntialias = r.antialias;
    cache.m_bValid = 1;
}

// Nearest and super-sampling have no antialiasing kernel, so Resize sends them to their own
// kernels whatever antialias holds.
bool HasAntialiasing(int32_t interpolation)
{
    return interpolation == rkit::Linear || interpolation == rkit::Cubic || interpolation == rkit::Lanczos;
}

// Calls the kit initialiser for the recipe's interpolation and antialias flag, passing the init
// buffer only to those that take one. Nearest and any interpolation not listed fall to
// InitNearest.
int Initialise(CResizeCache& cache, const Recipe& recipe, const Request& r)
{
    auto* spec = static_cast<rkit::Spec*>(cache.m_pSpec);
    auto* init = static_cast<uint8_t*>(cache.m_pInitBuffer);
    const bool antialias = r.antialias != 0;
    switch (recipe.interpolation) {
    case rkit::Linear:
        return antialias ? rkit::InitAntialiasingLinear(r.srcSize, r.dstSize, spec, init)
                         : rkit::InitLinear(r.srcSize, r.dstSize, spec);
    case rkit::Cubic:
        return antialias ? rkit::InitAntialiasingCubic(r.srcSize, r.dstSize, recipe.b, recipe.c, spec, init)
                         : rkit::InitCubic(r.srcSize, r.dstSize, recipe.b, recipe.c, spec, init);
    case rkit::Lanczos:
        return antialias ? rkit::InitAntialiasingLanczos(r.srcSize, r.dstSize, kLanczosLobes, spec, init)
                         : rkit::InitLanczos(r.srcSize, r.dstSize, kLanczosLobes, spec, init);
    case rkit::Super:
        return rkit::InitSuper(r.srcSize, r.dstSize, spec);
    default:
        return rkit::InitNearest(r.srcSize, r.dstSize, spec);
    }
}

// The order is fixed. The size query sizes the spec and init blocks, initialisation fills the
// spec, and only a filled spec can report the work-buffer size, so the work block comes last.
bool Prepare(CResizeCache& cache, const Recipe& recipe, int channels, const Request& r)
{
    int specSize = 0, initSize = 0;
    if (Observed(ResizeKitCall::SizeQuery,
                 rkit::GetSize(r.srcSize, r.dstSize, recipe.interpolation, r.antialias, &specSize, &initSize))
        < 0)
        return false;
    // If the spec block is replaced but the init block cannot be, the spec holds no prepared
    // state. Run's clearing of the valid flag makes the next call start over.
    if (!Reallocate(cache.m_pSpec, specSize) || !Reallocate(cache.m_pInitBuffer, initSize))
        return false;
    if (Observed(ResizeKitCall::Prepare, Initialise(cache, recipe, r)) < 0)
        return false;
    int workSize = 0;
    if (Observed(ResizeKitCall::BufferQuery,
                 rkit::GetBufferSize(static_cast<const rkit::Spec*>(cache.m_pSpec), r.dstSize, channels,
                                     &workSize))
        < 0)
        return false;
    // A work size of 0 still yields a 128-byte block, so on success m_pWorkBuffer is non-null.
    return Reallocate(cache.m_pWorkBuffer, workSize);
}

// Writes the whole destination from origin 0,0. The filtered kernels get edge replication, with
// the antialiasing kernel taking over when antialias is set for linear, cubic or Lanczos.
int Resize(const CResizeCache& cache, const Recipe& recipe, int channels, const Request& r)
{
    const auto* spec = static_cast<const rkit::Spec*>(cache.m_pSpec);
    auto* work = static_cast<uint8_t*>(cache.m_pWorkBuffer);
    const rkit::Point origin{0, 0};
    const uint8_t border[4] = {0, 0, 0, 0}; // edge replication does not use it
    const bool four = channels == 4;
    if (recipe.interpolation == rkit::Nearest)
        return (four ? rkit::ResizeNearest_C4 : rkit::ResizeNearest_C1)(r.src, r.srcStride, r.dst, r.dstStride,
                                                                       origin, r.dstSize, spec, work);
    if (recipe.interpolation == rkit::Super)
        return (four ? rkit::ResizeSuper_C4 : rkit::ResizeSuper_C1)(r.src, r.srcStride, r.dst, r.dstStride,
                                                                   origin, r.dstSize, spec, work);
    // Every filtered kernel shares ResizeLinear_C1's signature, so one pointer holds whichever is
    // chosen. The final else is Lanczos, since Nearest and Super returned above.
    decltype(&rkit::ResizeLinear_C1) resize;
    if (r.antialias != 0 && HasAntialiasing(recipe.interpolation))
        resize = four ? rkit::ResizeAntialiasing_C4 : rkit::ResizeAntialiasing_C1;
    else if (recipe.interpolation == rkit::Linear)
        resize = four ? rkit::ResizeLinear_C4 : rkit::ResizeLinear_C1;
    else if (recipe.interpolation == rkit::Cubic)
        resize = four ? rkit::ResizeCubic_C4 : rkit::ResizeCubic_C1;
    else
        resize = four ? rkit::ResizeLanczos_C4 : rkit::ResizeLanczos_C1;
    return resize(r.src, r.srcStride, r.dst, r.dstStride, origin, r.dstSize, rkit::BorderRepl, border, spec, work);
}

bool Run(CResizeCache* cache, const Recipe& recipe, int channels, const Request& r)
{
    CResizeCache temporary; // holds the blocks of a call without a cache
    // A temporary starts with m_bValid 0, so a call without a cache always prepares, and the
    // temporary's destructor frees its blocks on return.
    CResizeCache& inUse = cache ? *cache : temporary;
    if (!HoldsKey(inUse, recipe, channels, r)) {
        StoreKey(inUse, recipe, channels, r);
        if (!Prepare(inUse, recipe, channels, r)) {
            inUse.m_bValid = 0;
            return false;
        }
    }
    // A failed resize also clears the flag, so even a matching key is prepared afresh on the next
    // call.
    if (Observed(ResizeKitCall::Resize, Resize(inUse, recipe, channels, r)) < 0) {
        inUse.m_bValid = 0;
        return false;
    }
    return true;
}

// Whether dst / src, in double precision, is 1.0 or more.
bool NotShrinking(int32_t dst, int32_t src)
{
    // A zero source counts as enlarging when the destination is positive. That sends code 8 to
    // cubic, whose minimum source of 4 then refuses it.
    if (src == 0)
        return dst > 0;
    return static_cast<double>(dst) / src >= 1.0;
}

// Code 8 from 640x480 to 320x480 keeps the height (480 / 480 = 1.0), so cubic is used; to 320x240
// both ratios are 0.5, and super-sampling runs.
const Recipe& RecipeFor(uint32_t code, ImageSize srcSize, ImageSize dstSize)
{
    switch (code) {
    case 2: return kLinear;
    case 4: return kCubic;
    case 5: return kBSpline;
    case 6: return kCatmullRom;
    case 7: return kB05C03;
    case 8:
        // Super-sampling only shrinks; otherwise cubic takes its place.
        if (NotShrinking(dstSize.width, srcSize.width) || NotShrinking(dstSize.height, srcSize.height))
            return kCubic;
        return kSuper;
    case 16: return kLanczos;
    default: return kNearest;
    }
}

} // namespace

// Frees all three blocks through FreeBlock, so a cache whose preparation stopped part way still
// releases whatever it holds.
CResizeCache::~CResizeCache()
{
    FreeBlock(m_pWorkBuffer);
    FreeBlock(m_pInitBuffer);
    FreeBlock(m_pSpec);
}

// Passing null restores the platform allocator and drops the status observer.
void SetResizeCacheHooks(const ResizeCacheHooks* hooks)
{
    g_hooks.store(hooks);
}

bool ResizePlane(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize, uint8_t* dst,
                 int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    // Always linear with one channel, so this cache key never matches a four-channel call sharing
    // the cache.
    return Run(cache, kLinear, 1, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize, uint8_t* dst,
                 int32_t dstStride, ImageSize dstSize, uint32_t flags)
{
    // Bit 29 alone decides antialiasing. The 0xffff mask drops every other high bit before the
    // code lookup.
    const int32_t antialias = (flags & kResizeAntialias) ? 1 : 0;
    const Recipe& recipe = RecipeFor(flags & 0xffff, srcSize, dstSize);
    return Run(cache, recipe, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

// Each named operation fixes its recipe and four channels. Unlike code 8 through ResizeRGB32,
// ResizeRGB32Super does not fall back to cubic, so enlarging with it fails the kit's size check.
bool ResizeRGB32Nearest(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                        uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kNearest, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32Linear(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                       uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kLinear, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32Cubic(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                      uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kCubic, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32BSpline(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                        uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kBSpline, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32CatmullRom(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                           uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kCatmullRom, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32B05C03(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                       uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kB05C03, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32Super(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                      uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kSuper, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

bool ResizeRGB32Lanczos(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                        uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias)
{
    return Run(cache, kLanczos, 4, {src, srcStride, srcSize, dst, dstStride, dstSize, antialias});
}

} // namespace imaging
