#include "PictureConvert.h"

#include <cstring>
#include <vector>

#include "ColorConvert.h"
#include "companions/Codes.h"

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
    const int32_t chroma = written ? (p.width + 1) / 2 : p.width / 2;
    return p.plane[0] && p.plane[1] && p.plane[2] && p.pitch[0] >= p.width && p.pitch[1] >= chroma &&
           p.pitch[2] >= chroma;
}

void CopyRows(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t rowBytes, int32_t rows)
{
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<int64_t>(r) * dstPitch, src + static_cast<int64_t>(r) * srcPitch,
                    static_cast<size_t>(rowBytes));
}

bool ScalePlane(CResizeCache& cache, const uint8_t* src, int32_t srcPitch, ImageSize srcSize, uint8_t* dst,
                int32_t dstPitch, ImageSize dstSize)
{
    if (srcSize.width == dstSize.width && srcSize.height == dstSize.height) {
        CopyRows(src, srcPitch, dst, dstPitch, dstSize.width, dstSize.height);
        return true;
    }
    return ResizePlane(&cache, src, srcPitch, srcSize, dst, dstPitch, dstSize, 0);
}

// The conversions write even sizes only: an odd last column or row takes
// its neighbour's values.
void FillOddEdges(uint8_t* plane, int32_t pitch, int32_t bytesPerPixel, int32_t width, int32_t height,
                  int32_t writtenWidth, int32_t writtenHeight)
{
    for (int32_t col = writtenWidth; col < width; ++col)
        for (int32_t r = 0; r < writtenHeight; ++r) {
            uint8_t* row = plane + static_cast<int64_t>(r) * pitch;
            std::memcpy(row + col * bytesPerPixel, row + (col - 1) * bytesPerPixel, static_cast<size_t>(bytesPerPixel));
        }
    for (int32_t r = writtenHeight; r < height; ++r)
        std::memcpy(plane + static_cast<int64_t>(r) * pitch, plane + static_cast<int64_t>(r - 1) * pitch,
                    static_cast<size_t>(width) * bytesPerPixel);
}

// A top-down RGB picture: either the source's own rows or a turned copy.
struct TopDownRgb
{
    const uint8_t* data;
    int32_t pitch;
    std::vector<uint8_t> storage;
};

TopDownRgb TopDown(const PictureView& src)
{
    if (!IsBottomUp(src.format))
        return {src.plane[0], src.pitch[0], {}};
    TopDownRgb t{nullptr, src.width * 4, std::vector<uint8_t>(static_cast<size_t>(src.width) * 4 * src.height)};
    CopyRows(src.plane[0] + static_cast<int64_t>(src.height - 1) * src.pitch[0], -src.pitch[0], t.storage.data(),
             t.pitch, src.width * 4, src.height);
    t.data = t.storage.data();
    return t;
}

// YUV source into a top-down RGB picture of the source's size.
TopDownRgb RgbFromYuv(const PictureView& src)
{
    TopDownRgb t{nullptr, src.width * 4, std::vector<uint8_t>(static_cast<size_t>(src.width) * 4 * src.height)};
    ConvertYUV420ToRGB32(t.storage.data(), t.pitch, src.plane[0], src.plane[1], src.plane[2], src.pitch[0],
                         src.pitch[1], src.width, src.height);
    FillOddEdges(t.storage.data(), t.pitch, 4, src.width, src.height, src.width & ~1, src.height & ~1);
    t.data = t.storage.data();
    return t;
}

bool PlaceRgb(const TopDownRgb& rgb, ImageSize size, const PictureView& dst, PictureCaches& caches)
{
    uint8_t* top = dst.plane[0];
    int32_t pitch = dst.pitch[0];
    if (IsBottomUp(dst.format)) {
        top += static_cast<int64_t>(dst.height - 1) * pitch;
        pitch = -pitch;
    }
    if (size.width == dst.width && size.height == dst.height) {
        CopyRows(rgb.data, rgb.pitch, top, pitch, dst.width * 4, dst.height);
        return true;
    }
    return ResizeRGB32(&caches.rgb, rgb.data, rgb.pitch, size, top, pitch, {dst.width, dst.height}, kLinear);
}

bool YuvFromYuv(const PictureView& src, const PictureView& dst, PictureCaches& caches)
{
    const ImageSize srcChroma{src.width / 2, src.height / 2};
    const ImageSize dstChroma{(dst.width + 1) / 2, (dst.height + 1) / 2};
    return ScalePlane(caches.luma, src.plane[0], src.pitch[0], {src.width, src.height}, dst.plane[0], dst.pitch[0],
                      {dst.width, dst.height}) &&
           ScalePlane(caches.chroma, src.plane[1], src.pitch[1], srcChroma, dst.plane[1], dst.pitch[1], dstChroma) &&
           ScalePlane(caches.chroma, src.plane[2], src.pitch[2], srcChroma, dst.plane[2], dst.pitch[2], dstChroma);
}

bool YuvFromRgb(const PictureView& src, const PictureView& dst, PictureCaches& caches)
{
    TopDownRgb rgb = TopDown(src);
    if (src.width != dst.width || src.height != dst.height) {
        TopDownRgb scaled{nullptr, dst.width * 4, std::vector<uint8_t>(static_cast<size_t>(dst.width) * 4 * dst.height)};
        if (!ResizeRGB32(&caches.rgb, rgb.data, rgb.pitch, {src.width, src.height}, scaled.storage.data(),
                         scaled.pitch, {dst.width, dst.height}, kLinear))
            return false;
        scaled.data = scaled.storage.data();
        rgb = std::move(scaled);
    }
    ConvertRGB32ToYUV420(dst.plane[0], dst.plane[1], dst.plane[2], dst.pitch[0], dst.pitch[1], rgb.data, rgb.pitch,
                         dst.width, dst.height);
    const int32_t evenW = dst.width & ~1, evenH = dst.height & ~1;
    FillOddEdges(dst.plane[0], dst.pitch[0], 1, dst.width, dst.height, evenW, evenH);
    for (int p = 1; p < 3; ++p)
        FillOddEdges(dst.plane[p], dst.pitch[p], 1, (dst.width + 1) / 2, (dst.height + 1) / 2, evenW / 2, evenH / 2);
    return true;
}

} // namespace

bool ConvertPicture(const PictureView& src, const PictureView& dst, PictureCaches& caches)
{
    if (!IsUsable(src, false) || !IsUsable(dst, true))
        return false;
    if (!IsRgb(dst))
        return IsRgb(src) ? YuvFromRgb(src, dst, caches) : YuvFromYuv(src, dst, caches);
    const TopDownRgb rgb = IsRgb(src) ? TopDown(src) : RgbFromYuv(src);
    return PlaceRgb(rgb, {src.width, src.height}, dst, caches);
}
