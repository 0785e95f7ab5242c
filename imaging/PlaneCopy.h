#pragma once
#include <cstdint>

namespace imaging {

// Copies rows of rowBytes bytes. Strides are signed byte distances between
// rows, so either side may run bottom-up; the two sides must not overlap.
void CopyPlane(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t rowBytes, int32_t rows);

} // namespace imaging
