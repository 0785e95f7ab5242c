#include "imaging/PlaneCopy.h"

#include <cstddef>
#include <cstring>

namespace imaging {

void CopyPlane(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t rowBytes, int32_t rows)
{
    if (rowBytes <= 0 || rows <= 0)
        return;
    // Rows that run upward on both sides are copied from the lowest address
    // up, as the memory lies.
    if (srcStride < 0 && dstStride < 0) {
        src += static_cast<ptrdiff_t>(rows - 1) * srcStride;
        dst += static_cast<ptrdiff_t>(rows - 1) * dstStride;
        srcStride = -srcStride;
        dstStride = -dstStride;
    }
    // Packed rows in the same order are one block.
    if (srcStride == rowBytes && dstStride == rowBytes) {
        std::memcpy(dst, src, static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
        return;
    }
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstStride, src + static_cast<ptrdiff_t>(r) * srcStride,
                    static_cast<size_t>(rowBytes));
}

} // namespace imaging
