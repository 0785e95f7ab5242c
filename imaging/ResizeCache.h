#pragma once
// Picture scaling for the views: one 8-bit plane, or 32-bit pixels (four
// channels, alpha filtered like the others), mapping the whole source onto
// the whole destination. A CResizeCache keeps the kit's prepared state and
// buffers between calls with the same parameters, so a repeated call only
// resizes; without a cache every call prepares and frees everything.
//
// Sizes are in pixels; strides are signed byte distances between rows.
// Every operation returns false when the resize could not be done, leaving
// the cache to prepare again on its next use. Sources too small for the
// filter are refused: linear (and ResizePlane) needs 2 pixels each way, the
// cubic family and Lanczos 4; nearest neighbour and super-sampling take a
// single pixel, but super-sampling refuses to enlarge either way.
#include <cstddef>
#include <cstdint>

#include "imaging/ImageSize.h"

namespace imaging {

class CResizeCache
{
public:
    CResizeCache() = default;
    ~CResizeCache();
    CResizeCache(const CResizeCache&) = delete;
    CResizeCache& operator=(const CResizeCache&) = delete;

    // The key: what the blocks below were prepared for. m_bValid is 0 in a
    // new cache and after any failure, so the next call prepares again.
    ImageSize m_srcSize{};
    ImageSize m_dstSize{};
    int32_t m_nChannels = 0;
    int32_t m_nMode = 0;          // the operation's code
    int32_t m_nInterpolation = 0; // the kit's interpolation type
    int32_t m_bAntialias = 0;     // as the operation received it
    uint8_t m_bValid = 0;

    // Owned, 128-byte aligned, each 128 spare bytes past the kit's request.
    void* m_pSpec = nullptr;
    void* m_pInitBuffer = nullptr;
    void* m_pWorkBuffer = nullptr;
};

// Linear interpolation of one plane; a non-zero antialias widens the filter
// when shrinking.
bool ResizePlane(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize, uint8_t* dst,
                 int32_t dstStride, ImageSize dstSize, int32_t antialias);

// Flags: bits 0-15 the interpolation code, bit 29 antialiasing, others
// ignored. Codes: 1 nearest, 2 linear, 4 cubic, 5 B-spline, 6 Catmull-Rom,
// 7 cubic B 0.5 C 0.3, 8 super-sampling (only when shrinking both ways,
// otherwise 4), 16 Lanczos; any other code is nearest.
constexpr uint32_t kResizeAntialias = 1u << 29;
bool ResizeRGB32(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize, uint8_t* dst,
                 int32_t dstStride, ImageSize dstSize, uint32_t flags);

// The operations behind the codes; antialias is 0 or 1 (nearest and
// super-sampling have none and ignore it).
bool ResizeRGB32Nearest(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                        uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32Linear(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                       uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32Cubic(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                      uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32BSpline(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                        uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32CatmullRom(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                           uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32B05C03(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                       uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32Super(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                      uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);
bool ResizeRGB32Lanczos(CResizeCache* cache, const uint8_t* src, int32_t srcStride, ImageSize srcSize,
                        uint8_t* dst, int32_t dstStride, ImageSize dstSize, int32_t antialias);

// Test seams. Null members (or null hooks) keep the defaults.
enum class ResizeKitCall { SizeQuery, Prepare, BufferQuery, Resize };
struct ResizeCacheHooks
{
    void* (*allocate)(size_t bytes, size_t alignment); // may return null to fail
    void (*release)(void* block);
    void (*kitCall)(ResizeKitCall call, int status);
};
void SetResizeCacheHooks(const ResizeCacheHooks* hooks);

} // namespace imaging
