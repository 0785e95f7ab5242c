// The scalar form: BT.601 factors scaled by 8192, looked up per sample value.
#include "imaging/ColorBlocks.h"
#include "imaging/ColorKernels.h"

namespace imaging {

namespace {

// Zero until FillColorTables runs at process attach; read-only afterwards.
int32_t g_luma[256];
// Each table holds a factor times (sample - offset) for all 256 byte values. Luma is zero at 16
// and the chroma tables at 128, so the scalar form adds lookups instead of multiplying.
int32_t g_blueFromU[256];
int32_t g_greenFromU[256];
int32_t g_greenFromV[256];
int32_t g_redFromV[256];

struct TableToRgb {
  static constexpr int kShift = 13;
  static int32_t Luma(uint8_t y) { return g_luma[y]; }
  static int32_t Blue(uint8_t u) { return g_blueFromU[u]; }
  static int32_t Green(uint8_t u, uint8_t v) {
    // Both green factors are stored positive, so the negated sum lowers green as U or V rises
    // above 128.
    return -(g_greenFromU[u] + g_greenFromV[v]);
  }
  static int32_t Red(uint8_t v) { return g_redFromV[v]; }
};

struct ScalarToYuv {
  static int32_t Luma(int32_t b, int32_t g, int32_t r) {
    // For white: (220 * 255) >> 8 = 219, plus 16 gives 235.
    return ((66 * r + 129 * g + 25 * b) >> 8) + 16;
  }
  static int32_t U(int32_t sumB, int32_t sumG, int32_t sumR) {
    // U and V shift two bits more than Luma, which divides a four-pixel sum by four. For gray the
    // factors cancel (112 - 74 - 38 = 0 and 112 - 94 - 18 = 0), giving 128.
    return ((112 * sumB - 74 * sumG - 38 * sumR) >> 10) + 128;
  }
  static int32_t V(int32_t sumB, int32_t sumG, int32_t sumR) {
    return ((112 * sumR - 94 * sumG - 18 * sumB) >> 10) + 128;
  }
};

}  // namespace

void FillColorTables() {
  for (int32_t i = 0; i < 256; ++i) {
    g_luma[i] = (i - 16) * 9535;
    g_blueFromU[i] = (i - 128) * 16531;
    g_greenFromU[i] = (i - 128) * 3203;
    g_greenFromV[i] = (i - 128) * 6660;
    g_redFromV[i] = (i - 128) * 13074;
  }
}

void ScalarYuvToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
                        const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                        ptrdiff_t columns) {
  color_blocks::ToRgb<TableToRgb>(rgb0, rgb1, y0, y1, u, v, columns);
}

void ScalarRgbToYuvRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                        const uint8_t* rgb0, const uint8_t* rgb1,
                        ptrdiff_t columns) {
  color_blocks::ToYuv<ScalarToYuv>(y0, y1, u, v, rgb0, rgb1, columns);
}

} // namespace imaging
