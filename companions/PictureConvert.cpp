/*
 * Converts and scales one picture into another, between YUV 4:2:0 and 32-bit RGB. ConvertPicture
 * checks both views, then takes one path by formats and sizes: YUV to YUV scales each plane, RGB
 * to RGB copies or scales, and mixed formats convert at one size and do any scaling in RGB,
 * through a working picture in caches.picture. RowsOf turns either RGB row order into a top row
 * and a signed step, so the imaging calls see top-down rows. FillOddEdges completes the odd last
 * column and row that the conversions leave.
 */
#include "companions/PictureConvert.h"

#include <cstddef>
#include <cstring>

#include "imaging/ColorConvert.h"
#include "imaging/PlaneCopy.h"
#include "resources/InterfaceCodes.h"

namespace {

constexpr uint32_t kLinear = 2;

bool IsRgb(const PictureView& p) { return IsRgb32Format(p.format); }

// The sizes, planes and pitches are usable as the layout says.
bool IsUsable(const PictureView& p, bool written)
{
    if (!IsSupportedFormat(p.format) || p.width <= 0 || p.height <= 0)
        return false;
    if (IsRgb(p))
        return p.plane[0] && p.pitch[0] >= p.width * 4;
    if (p.width < 2 || p.height < 2)
        return false;
    // Source chroma is read at width / 2 and destination chroma written at (width + 1) / 2: for
    // width 5 the source needs chroma pitches of at least 2, the destination at least 3.
    const int32_t chroma = written ? (p.width + 1) / 2 : p.width / 2;
    return p.plane[0] && p.plane[1] && p.plane[2] && p.pitch[0] >= p.width && p.pitch[1] >= chroma &&
           p.pitch[2] >= chroma;
}

bool SameSize(const PictureView& a, const PictureView& b) { return a.width == b.width && a.height == b.height; }

uint8_t* Room(std::vector<uint8_t>& memory, size_t bytes)
{
    if (memory.size() < bytes)
        memory.resize(bytes);
    return memory.data();
}

// An RGB picture's rows from the top: the top row and the signed distance
// from one row to the next below it.
struct TopDownRows
{
    uint8_t* top;
    int32_t step;

    // The offset is computed in ptrdiff_t, and a negative step walks upward through memory.
    uint8_t* Row(int32_t r) const { return top + static_cast<ptrdiff_t>(r) * step; }
};

TopDownRows RowsOf(const PictureView& p)
{
    if (!IsBottomUp(p.format))
        return {p.plane[0], p.pitch[0]};
    // Bottom-up: the top row is the last in memory. With height 3 and pitch 40, top is plane + 80
    // and step is -40.
    return {p.plane[0] + static_cast<ptrdiff_t>(p.height - 1) * p.pitch[0], -p.pitch[0]};
}

// The conversions write even sizes only: an odd last column or row takes
// its neighbour's values.
void FillOddEdges(TopDownRows rows, int32_t pixelBytes, imaging::ImageSize size, imaging::ImageSize written)
{
    // First each written row gets its missing columns from the left (width 5, written 4: column 4
    // copies column 3). Then each missing row copies the whole row above, whose last column is by
    // then filled.
    for (int32_t r = 0; r < written.height; ++r)
        for (int32_t col = written.width; col < size.width; ++col)
            std::memcpy(rows.Row(r) + col * pixelBytes, rows.Row(r) + (col - 1) * pixelBytes,
                        static_cast<size_t>(pixelBytes));
    for (int32_t r = written.height; r < size.height; ++r)
        std::memcpy(rows.Row(r), rows.Row(r - 1), static_cast<size_t>(size.width) * pixelBytes);
}

bool ScalePlane(imaging::CResizeCache& cache, const uint8_t* src, int32_t srcPitch, imaging::ImageSize srcSize,
                uint8_t* dst, int32_t dstPitch, imaging::ImageSize dstSize)
{
    // Equal sizes copy directly and leave the cache untouched.
    if (srcSize.width == dstSize.width && srcSize.height == dstSize.height) {
        imaging::CopyPlane(src, srcPitch, dst, dstPitch, dstSize.width, dstSize.height);
        return true;
    }
    return imaging::ResizePlane(&cache, src, srcPitch, srcSize, dst, dstPitch, dstSize, 0);
}

bool YuvFromYuv(const PictureView& src, const PictureView& dst, PictureCaches& caches)
{
    const imaging::ImageSize srcChroma{src.width / 2, src.height / 2};
    // Both chroma planes share one cache, since they have the same sizes; luma keeps its own.
    const imaging::ImageSize dstChroma{(dst.width + 1) / 2, (dst.height + 1) / 2};
    return ScalePlane(caches.luma, src.plane[0], src.pitch[0], {src.width, src.height}, dst.plane[0], dst.pitch[0],
                      {dst.width, dst.height}) &&
           ScalePlane(caches.chroma, src.plane[1], src.pitch[1], srcChroma, dst.plane[1], dst.pitch[1], dstChroma) &&
           ScalePlane(caches.chroma, src.plane[2], src.pitch[2], srcChroma, dst.plane[2], dst.pitch[2], dstChroma);
}

// YUV into RGB of its own size. The conversion takes one chroma pitch: U
// and V of different pitches go a pair of rows at a time.
void RgbFromYuv(const PictureView& src, const PictureView& dst)
{
    const TopDownRows out = RowsOf(dst);
    const imaging::ImageSize size{dst.width, dst.height}, even{dst.width & ~1, dst.height & ~1};
    // With equal chroma pitches one call converts the whole picture. Otherwise each call converts
    // two rows, which read only one row of each chroma plane, so the single pitch passed is never
    // used to step, and each plane's own pitch goes into its start offset.
    if (src.pitch[1] == src.pitch[2]) {
        imaging::ConvertYUV420ToRGB32(out.top, out.step, src.plane[0], src.plane[1], src.plane[2], src.pitch[0],
                                      src.pitch[1], dst.width, dst.height);
    } else {
        for (int32_t r = 0; r < even.height; r += 2)
            imaging::ConvertYUV420ToRGB32(out.Row(r), out.step, src.plane[0] + static_cast<ptrdiff_t>(r) * src.pitch[0],
                                          src.plane[1] + static_cast<ptrdiff_t>(r / 2) * src.pitch[1],
                                          src.plane[2] + static_cast<ptrdiff_t>(r / 2) * src.pitch[2], src.pitch[0],
                                          src.pitch[1], dst.width, 2);
    }
    FillOddEdges(out, 4, size, even);
}

// RGB into YUV of its own size.
void YuvFromRgb(const PictureView& src, const PictureView& dst)
{
    const TopDownRows in = RowsOf(src);
    const int32_t evenW = dst.width & ~1, evenH = dst.height & ~1;
    imaging::ConvertRGB32ToYUV420(dst.plane[0], dst.plane[1], dst.plane[2], dst.pitch[0], dst.pitch[1], in.top, in.step,
                                  dst.width, dst.height);
    FillOddEdges({dst.plane[0], dst.pitch[0]}, 1, {dst.width, dst.height}, {evenW, evenH});
    // Chroma planes are written at rounded-up sizes: width 5 gives a chroma width of 3, of which
    // the conversion writes 2.
    for (int p = 1; p < 3; ++p)
        FillOddEdges({dst.plane[p], dst.pitch[p]}, 1, {(dst.width + 1) / 2, (dst.height + 1) / 2},
                     {evenW / 2, evenH / 2});
}

// A top-down RGB picture of the given size in the working memory.
PictureView WorkingRgb(int32_t width, int32_t height, PictureCaches& caches)
{
    // Packed top-down rows in caches.picture, which Room grows but never shrinks.
    PictureView p;
    p.format = kVpfRgb32;
    p.width = width;
    p.height = height;
    p.pitch[0] = width * 4;
    p.plane[0] = Room(caches.picture, static_cast<size_t>(p.pitch[0]) * static_cast<size_t>(height));
    return p;
}

bool ScaleRgb(const PictureView& src, const PictureView& dst, PictureCaches& caches)
{
    const TopDownRows in = RowsOf(src), out = RowsOf(dst);
    return imaging::ResizeRGB32(&caches.rgb, in.top, in.step, {src.width, src.height}, out.top, out.step,
                                {dst.width, dst.height}, kLinear);
}

} // namespace

bool ConvertPicture(const PictureView& src, const PictureView& dst, PictureCaches& caches)
{
    if (!IsUsable(src, false) || !IsUsable(dst, true))
        return false;
    if (!IsRgb(src) && !IsRgb(dst))
        return YuvFromYuv(src, dst, caches);
    if (IsRgb(src) && IsRgb(dst)) {
        if (!SameSize(src, dst))
            return ScaleRgb(src, dst, caches);
        const TopDownRows in = RowsOf(src), out = RowsOf(dst);
        imaging::CopyPlane(in.top, in.step, out.top, out.step, dst.width * 4, dst.height);
        return true;
    }
    if (IsRgb(dst)) {
        if (SameSize(src, dst)) {
            RgbFromYuv(src, dst);
            return true;
        }
        // Different sizes: convert at the source size, then scale in RGB.
        const PictureView rgb = WorkingRgb(src.width, src.height, caches);
        RgbFromYuv(src, rgb);
        return ScaleRgb(rgb, dst, caches);
    }
    if (SameSize(src, dst)) {
        YuvFromRgb(src, dst);
        return true;
    }
    // Here scaling comes first, into an RGB picture of the destination size, then conversion at
    // that size.
    const PictureView rgb = WorkingRgb(dst.width, dst.height, caches);
    if (!ScaleRgb(src, rgb, caches))
        return false;
    YuvFromRgb(rgb, dst);
    return true;
}
