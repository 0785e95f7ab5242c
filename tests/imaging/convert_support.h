// Shared by the colour-conversion tests: the conversion formulas written out
// plainly and the kernel paths to run through.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ColorConvert.h"
#include "imaging/ColorKernels.h"

#include "tests/common/GuardedBuffer.h"

namespace imaging::convert_test {

enum class Form { Vector, Scalar };

struct Bgra {
  uint8_t b, g, r;
  bool operator==(const Bgra&) const = default;
};

inline int Clamp(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// One pixel of the way to RGB, from the formulas in 32-bit arithmetic.
inline Bgra ExpectedRgb(Form form, int y, int u, int v) {
  u -= 128;
  v -= 128;
  if (form == Form::Vector) {
    const int l = (y - 16) * 74;
    return {uint8_t(Clamp((l + 129 * u) >> 6)),
            uint8_t(Clamp((l - 25 * u - 52 * v) >> 6)),
            uint8_t(Clamp((l + 102 * v) >> 6))};
  }
  const int l = (y - 16) * 9535;
  return {uint8_t(Clamp((l + 16531 * u) >> 13)),
          uint8_t(Clamp((l - 3203 * u - 6660 * v) >> 13)),
          uint8_t(Clamp((l + 13074 * v) >> 13))};
}

inline int ExpectedLuma(Form form, int b, int g, int r) {
  if (form == Form::Vector)
    return ((803 * b + 4129 * g + 2105 * r + 4096) >> 13) + 16;
  return ((66 * r + 129 * g + 25 * b) >> 8) + 16;
}

// U and V of a block from the sums of its four pixels.
inline int ExpectedU(Form form, int sumB, int sumG, int sumR) {
  if (form == Form::Vector)
    return ((3596 * sumB - 2384 * sumG - 1212 * sumR + 16384) >> 15) + 128;
  return ((112 * sumB - 74 * sumG - 38 * sumR) >> 10) + 128;
}

inline int ExpectedV(Form form, int sumB, int sumG, int sumR) {
  if (form == Form::Vector)
    return ((3596 * sumR - 3015 * sumG - 582 * sumB + 16384) >> 15) + 128;
  return ((112 * sumR - 94 * sumG - 18 * sumB) >> 10) + 128;
}

inline std::vector<ColorPath> AllPaths() {
  return {ColorPath::Portable, ColorPath::Sse41, ColorPath::Avx2, ColorPath::Avx512};
}

inline std::string PathName(const testing::TestParamInfo<ColorPath>& info) {
  switch (info.param) {
    case ColorPath::Portable: return "Portable";
    case ColorPath::Sse41: return "Sse41";
    case ColorPath::Avx2: return "Avx2";
    case ColorPath::Avx512: return "Avx512";
  }
  return "Unknown";
}

// Runs a test on one kernel path, skipping paths the processor lacks, and
// puts the best path back afterwards.
class PathTest : public testing::TestWithParam<ColorPath> {
 protected:
  void SetUp() override {
    InitColorTables();
    if (!UseColorPath(GetParam())) GTEST_SKIP() << "processor lacks this path";
  }
  void TearDown() override { InitColorTables(); }
};

} // namespace imaging::convert_test
