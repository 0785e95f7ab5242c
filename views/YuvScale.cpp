#include "views/YuvScale.h"

#include "imaging/ResizeCache.h"

bool ScaleYuv420(const YuvPlanes& src, imaging::ImageSize srcSize, const YuvPlanes& dst, imaging::ImageSize dstSize)
{
    imaging::CResizeCache cache;
    bool all = true;
    for (int p = 0; p < 3; ++p) {
        if (p == 1) {
            srcSize = {srcSize.width / 2, srcSize.height / 2};
            dstSize = {dstSize.width / 2, dstSize.height / 2};
        }
        all &=
            imaging::ResizePlane(&cache, src.plane[p], src.pitch[p], srcSize, dst.plane[p], dst.pitch[p], dstSize, 0);
    }
    return all;
}
