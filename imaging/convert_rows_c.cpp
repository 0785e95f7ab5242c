// The vector form's arithmetic in plain C: the reference that every
// instruction-set kernel must match byte for byte, and the fallback on
// processors without SSE4.1.
#include "imaging/ColorBlocks.h"
#include "imaging/ColorKernels.h"

namespace imaging {

namespace {

struct VectorToRgb {
  static constexpr int kShift = 6;
  static int32_t Luma(uint8_t y) { return (y - 16) * 74; }
  static int32_t Blue(uint8_t u) { return 129 * (u - 128); }
  static int32_t Green(uint8_t u, uint8_t v) {
    return -25 * (u - 128) - 52 * (v - 128);
  }
  static int32_t Red(uint8_t v) { return 102 * (v - 128); }
};

struct VectorToYuv {
  static int32_t Luma(int32_t b, int32_t g, int32_t r) {
    return ((803 * b + 4129 * g + 2105 * r + 4096) >> 13) + 16;
  }
  static int32_t U(int32_t sumB, int32_t sumG, int32_t sumR) {
    return ((3596 * sumB - 2384 * sumG - 1212 * sumR + 16384) >> 15) + 128;
  }
  static int32_t V(int32_t sumB, int32_t sumG, int32_t sumR) {
    return ((3596 * sumR - 3015 * sumG - 582 * sumB + 16384) >> 15) + 128;
  }
};

void ToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
               const uint8_t* y1, const uint8_t* u, const uint8_t* v,
               ptrdiff_t columns, bool) {
  color_blocks::ToRgb<VectorToRgb>(rgb0, rgb1, y0, y1, u, v, columns);
}

}  // namespace

const VectorKernels kPortableKernels = {
    ToRgbRows, 2, color_blocks::ToYuv<VectorToYuv>, 2, nullptr};

} // namespace imaging
