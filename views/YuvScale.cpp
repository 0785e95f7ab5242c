/*
 * Scales the three 4:2:0 planes in turn: luma with its own cache, U and V through the shared
 * chroma cache.
 */
#include "views/YuvScale.h"

bool ScaleYuv420(const YuvPlanes& src, imaging::ImageSize srcSize, const YuvPlanes& dst, imaging::ImageSize dstSize,
                 YuvScaleCaches& caches)
{
    bool all = true;
    for (int p = 0; p < 3; ++p) {
        if (p == 1) {
            // Halved once, at U; V reuses the same sizes. Example: 721x480 becomes 360x240.
            srcSize = {srcSize.width / 2, srcSize.height / 2};
            dstSize = {dstSize.width / 2, dstSize.height / 2};
        }
        imaging::CResizeCache* cache = p == 0 ? &caches.luma : &caches.chroma;
        all &= imaging::ResizePlane(cache, src.plane[p], src.pitch[p], srcSize, dst.plane[p], dst.pitch[p], dstSize, 0);
    }
    return all;
}
