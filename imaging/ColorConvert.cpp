// Picture-level conversions: argument checks, the split of the columns
// between the vector and the scalar form, and the walk over row pairs. No
// SIMD here; the kernels are chosen once by InitColorTables.
#include "imaging/ColorConvert.h"

#include <xmmintrin.h>

#include <atomic>
#include <cstdlib>

#include "imaging/ColorKernels.h"

namespace imaging {

namespace {

// Output from this size on goes around the caches (when the rows are
// aligned for it); see SetStreamThreshold.
std::atomic<int64_t> g_streamBytes{kDefaultStreamBytes};

// All three members stay 0 for rejected arguments, so the callers' loops run zero times.
struct Extent {
  int64_t rows = 0;           // even height
  ptrdiff_t vectorColumns = 0;
  ptrdiff_t scalarColumns = 0;
};

// Rows must hold what the conversion touches; anything else converts
// nothing. The RGB rows may run upward: only the stride's size counts.
Extent ExtentOf(int32_t width, int32_t height, int64_t rgbStride,
                int64_t yStride, int64_t chromaStride) {
  // The callers still step with the signed stride; only the size checks use the magnitude.
  if (rgbStride < 0) rgbStride = -rgbStride;
  const int64_t evenWidth = width & ~1;
  const int64_t evenHeight = height & ~1;
  if (evenWidth <= 0 || evenHeight <= 0) return {};
  // Each check needs one row of the even width: 4 RGB bytes, 1 Y byte and half a chroma byte per
  // column. A negative Y or chroma stride fails here too.
  if (rgbStride < 4 * evenWidth || yStride < evenWidth ||
      2 * chromaStride < evenWidth)
    return {};
  // Example: width 100 gives width16 112. With strides of at least 448, 112 and 56, the vector
  // form does all 112 columns.
  const int64_t width16 = (evenWidth + 15) & ~int64_t{15};
  if (rgbStride >= 4 * width16 && yStride >= width16 &&
      2 * chromaStride >= width16)
    return {evenHeight, static_cast<ptrdiff_t>(width16), 0};
  // Otherwise width 100 splits into 96 vector columns and 4 scalar ones.
  const int64_t vectorColumns = evenWidth & ~int64_t{15};
  return {evenHeight, static_cast<ptrdiff_t>(vectorColumns),
          static_cast<ptrdiff_t>(evenWidth - vectorColumns)};
}

}  // namespace

void SetStreamThreshold(int64_t bytes) {
  g_streamBytes.store(bytes, std::memory_order_relaxed);
}

// UseColorPath cannot fail here, since BestColorPath returns only a supported path or Portable.
void InitColorTables() {
  FillColorTables();
  UseColorPath(BestColorPath());
}

void ConvertYUV420ToRGB32(uint8_t* rgb, int32_t rgbStride, const uint8_t* y,
                          const uint8_t* u, const uint8_t* v, int32_t yStride,
                          int32_t chromaStride, int32_t width, int32_t height) {
  if (!rgb || !y || !u || !v) return;
  const Extent extent = ExtentOf(width, height, rgbStride, yStride, chromaStride);
  // At 1080 rows of 7680 bytes, 8294400 bytes passes the default 4194304. At 720 rows of 5120
  // bytes, 3686400 bytes keeps ordinary stores.
  const bool stream = extent.rows * std::abs(int64_t{rgbStride}) >=
                      g_streamBytes.load(std::memory_order_relaxed);
  // Read once, so one call stays on one kernel set even if UseColorPath switches it meanwhile.
  const VectorKernels& best = ActiveVectorKernels();
  for (int64_t row = 0; row < extent.rows; row += 2) {
    uint8_t* rgb0 = rgb + row * rgbStride;
    uint8_t* rgb1 = rgb0 + rgbStride;
    const uint8_t* y0 = y + row * yStride;
    const uint8_t* y1 = y0 + yStride;
    // Picture rows row and row + 1 share chroma row row / 2.
    const uint8_t* u0 = u + row / 2 * chromaStride;
    const uint8_t* v0 = v + row / 2 * chromaStride;
    ptrdiff_t x = 0;
    // From the widest set down, each set takes the largest multiple of its step left: a step of 32
    // would take 96 of 112 columns. On n == 0, continue still moves k to the narrower set.
    for (const VectorKernels* k = &best; k; k = k->narrower) {
      const ptrdiff_t n = (extent.vectorColumns - x) / k->toRgbStep * k->toRgbStep;
      if (n == 0) continue;
      // Chroma advances by x / 2, since each U and V sample spans two columns.
      k->toRgb(rgb0 + 4 * x, rgb1 + 4 * x, y0 + x, y1 + x, u0 + x / 2,
               v0 + x / 2, n, stream);
      x += n;
    }
    // The scalar tail has no stream flag and uses ordinary stores.
    if (extent.scalarColumns)
      ScalarYuvToRgbRows(rgb0 + 4 * x, rgb1 + 4 * x, y0 + x, y1 + x,
                         u0 + x / 2, v0 + x / 2, extent.scalarColumns);
  }
  // Streaming stores are weakly ordered; one fence after all rows covers them before returning.
  if (stream) _mm_sfence();
}

void ConvertRGB32ToYUV420(uint8_t* y, uint8_t* u, uint8_t* v, int32_t yStride,
                          int32_t chromaStride, const uint8_t* rgb,
                          int32_t rgbStride, int32_t width, int32_t height) {
  if (!rgb || !y || !u || !v) return;
  const Extent extent = ExtentOf(width, height, rgbStride, yStride, chromaStride);
  const VectorKernels& best = ActiveVectorKernels();
  for (int64_t row = 0; row < extent.rows; row += 2) {
    const uint8_t* rgb0 = rgb + row * rgbStride;
    const uint8_t* rgb1 = rgb0 + rgbStride;
    uint8_t* y0 = y + row * yStride;
    uint8_t* y1 = y0 + yStride;
    uint8_t* u0 = u + row / 2 * chromaStride;
    uint8_t* v0 = v + row / 2 * chromaStride;
    ptrdiff_t x = 0;
    for (const VectorKernels* k = &best; k; k = k->narrower) {
      const ptrdiff_t n = (extent.vectorColumns - x) / k->toYuvStep * k->toYuvStep;
      if (n == 0) continue;
      k->toYuv(y0 + x, y1 + x, u0 + x / 2, v0 + x / 2, rgb0 + 4 * x,
               rgb1 + 4 * x, n);
      x += n;
    }
    if (extent.scalarColumns)
      ScalarRgbToYuvRows(y0 + x, y1 + x, u0 + x / 2, v0 + x / 2, rgb0 + 4 * x,
                         rgb1 + 4 * x, extent.scalarColumns);
  }
}

} // namespace imaging
