// The block walk shared by the plain-C forms: each 2 by 2 block gets one
// chroma pair; a form supplies only its arithmetic.
//
// A form for the way to RGB provides Luma(Y), the chroma terms Blue(U),
// Green(U, V), Red(V) and the shift kShift; a form for the way to YUV
// provides Luma(B, G, R) and U, V of the block sums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::color_blocks {

inline uint8_t ClampToByte(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

template <class Form>
void StoreRgb(uint8_t* out, uint8_t luma, int32_t blue, int32_t green,
              int32_t red) {
  const int32_t y = Form::Luma(luma);
  out[0] = ClampToByte((y + blue) >> Form::kShift);
  out[1] = ClampToByte((y + green) >> Form::kShift);
  out[2] = ClampToByte((y + red) >> Form::kShift);
  out[3] = 255;
}

template <class Form>
void ToRgb(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0, const uint8_t* y1,
           const uint8_t* u, const uint8_t* v, ptrdiff_t columns) {
  for (ptrdiff_t x = 0; x < columns; x += 2) {
    const uint8_t cu = u[x / 2];
    const uint8_t cv = v[x / 2];
    const int32_t blue = Form::Blue(cu);
    const int32_t green = Form::Green(cu, cv);
    const int32_t red = Form::Red(cv);
    StoreRgb<Form>(rgb0 + 4 * x, y0[x], blue, green, red);
    StoreRgb<Form>(rgb0 + 4 * x + 4, y0[x + 1], blue, green, red);
    StoreRgb<Form>(rgb1 + 4 * x, y1[x], blue, green, red);
    StoreRgb<Form>(rgb1 + 4 * x + 4, y1[x + 1], blue, green, red);
  }
}

template <class Form>
uint8_t LumaOf(const uint8_t* bgra) {
  return static_cast<uint8_t>(Form::Luma(bgra[0], bgra[1], bgra[2]));
}

template <class Form>
void ToYuv(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
           const uint8_t* rgb0, const uint8_t* rgb1, ptrdiff_t columns) {
  for (ptrdiff_t x = 0; x < columns; x += 2) {
    const uint8_t* a = rgb0 + 4 * x;
    const uint8_t* b = rgb1 + 4 * x;
    y0[x] = LumaOf<Form>(a);
    y0[x + 1] = LumaOf<Form>(a + 4);
    y1[x] = LumaOf<Form>(b);
    y1[x + 1] = LumaOf<Form>(b + 4);
    const int32_t sumB = a[0] + a[4] + b[0] + b[4];
    const int32_t sumG = a[1] + a[5] + b[1] + b[5];
    const int32_t sumR = a[2] + a[6] + b[2] + b[6];
    u[x / 2] = static_cast<uint8_t>(Form::U(sumB, sumG, sumR));
    v[x / 2] = static_cast<uint8_t>(Form::V(sumB, sumG, sumR));
  }
}

} // namespace imaging::color_blocks
