// Every kernel path gives the portable path's bytes, also on misaligned rows
// and on pictures large enough (16 MB of RGB) for the output to bypass the
// caches.
#include <random>

#include "tests/imaging/convert_support.h"

namespace imaging::convert_test {
namespace {

// A picture size plus an offset that shifts every plane pointer off the start of its buffer, so
// the kernels run on misaligned rows.
struct PathCase {
  int width, height;
  int offset;  // bytes added to every plane pointer
};

// Widths 1917 and 4198 are not multiples of 16, 5 is an odd height, and 2048 × 2048 runs both
// aligned and 4 bytes off.
const PathCase kPathCases[] = {{2048, 2048, 0}, {2048, 2048, 4}, {96, 6, 0},
                               {112, 4, 1},    {48, 2, 4},     {720, 10, 0},
                               {1917, 5, 3},   {4198, 4, 2}};

struct Planes {
  GuardedBuffer y, u, v, rgb;
  // Each buffer carries `offset` extra bytes so the shifted picture still fits. v copies u's size,
  // which works because u is declared, and so built, before v.
  explicit Planes(const PathCase& c)
      : y(size_t(c.width) * c.height + c.offset),
        u(size_t(c.width / 2) * (c.height / 2) + c.offset),
        v(u.size()),
        rgb(size_t(c.width) * 4 * c.height + c.offset) {}
};

void Randomise(GuardedBuffer& buffer, std::mt19937& random) {
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(random());
}

// Tight strides: width × 4 for RGB, width for Y, width / 2 for chroma.
void ToRgb(Planes& p, const PathCase& c) {
  const int o = c.offset;
  ConvertYUV420ToRGB32(p.rgb.data() + o, c.width * 4, p.y.data() + o, p.u.data() + o,
                       p.v.data() + o, c.width, c.width / 2, c.width, c.height);
}

void ToYuv(Planes& p, const PathCase& c) {
  const int o = c.offset;
  ConvertRGB32ToYUV420(p.y.data() + o, p.u.data() + o, p.v.data() + o, c.width, c.width / 2,
                       p.rgb.data() + o, c.width * 4, c.width, c.height);
}

// Compares whole buffers, including the offset bytes in front. Both sides are built from the same
// PathCase, so the sizes match.
bool Same(const GuardedBuffer& a, const GuardedBuffer& b) {
  return std::equal(a.data(), a.data() + a.size(), b.data());
}

class PathsAgree : public testing::TestWithParam<std::tuple<ColorPath, PathCase>> {
 protected:
  void SetUp() override {
    InitColorTables();
    // This only checks support, because the test bodies switch paths themselves, portable first.
    if (!ColorPathSupported(std::get<0>(GetParam())))
      GTEST_SKIP() << "processor lacks this path";
  }
  void TearDown() override { InitColorTables(); }
};

TEST_P(PathsAgree, ToRgb) {
  const auto& [path, c] = GetParam();
  std::mt19937 random(11);
  Planes portable(c), tested(c);
  for (GuardedBuffer* plane : {&portable.y, &portable.u, &portable.v}) Randomise(*plane, random);
  // The tested planes get copies of the portable inputs, so both paths convert identical bytes
  // into separate outputs.
  std::copy(portable.y.data(), portable.y.data() + portable.y.size(), tested.y.data());
  std::copy(portable.u.data(), portable.u.data() + portable.u.size(), tested.u.data());
  std::copy(portable.v.data(), portable.v.data() + portable.v.size(), tested.v.data());
  // The portable output is the reference, and ASSERT stops the test if even that path cannot be
  // chosen.
  ASSERT_TRUE(UseColorPath(ColorPath::Portable));
  ToRgb(portable, c);
  ASSERT_TRUE(UseColorPath(path));
  ToRgb(tested, c);
  EXPECT_TRUE(Same(portable.rgb, tested.rgb));
}

TEST_P(PathsAgree, ToYuv) {
  const auto& [path, c] = GetParam();
  std::mt19937 random(12);
  Planes portable(c), tested(c);
  Randomise(portable.rgb, random);
  std::copy(portable.rgb.data(), portable.rgb.data() + portable.rgb.size(), tested.rgb.data());
  ASSERT_TRUE(UseColorPath(ColorPath::Portable));
  ToYuv(portable, c);
  ASSERT_TRUE(UseColorPath(path));
  ToYuv(tested, c);
  EXPECT_TRUE(Same(portable.y, tested.y));
  EXPECT_TRUE(Same(portable.u, tested.u));
  EXPECT_TRUE(Same(portable.v, tested.v));
}

std::string CaseName(const testing::TestParamInfo<PathsAgree::ParamType>& info) {
  const PathCase& c = std::get<1>(info.param);
  return PathName({std::get<0>(info.param), info.index}) + "_" + std::to_string(c.width) + "x" +
         std::to_string(c.height) + "_plus" + std::to_string(c.offset);
}

// 4 paths × 8 pictures.
INSTANTIATE_TEST_SUITE_P(Pictures, PathsAgree,
                         testing::Combine(testing::ValuesIn(AllPaths()),
                                          testing::ValuesIn(kPathCases)),
                         CaseName);

// Values fixed by the definition of the two forms.
TEST(KnownColours, GreyLevelsAndWhite) {
  InitColorTables();
  // For the vector form (235 − 16) × 74 = 16206, and >> 6 gives 253. For the scalar form 219 ×
  // 9535 = 2088165, and >> 13 gives 254.
  EXPECT_EQ(ExpectedRgb(Form::Vector, 235, 128, 128), (Bgra{253, 253, 253}));
  EXPECT_EQ(ExpectedRgb(Form::Scalar, 235, 128, 128), (Bgra{254, 254, 254}));
  // 16 columns go through the vector form, 14 through the scalar form.
  for (const auto& [width, form] : {std::pair{16, Form::Vector}, std::pair{14, Form::Scalar}}) {
    SCOPED_TRACE(width);
    GuardedBuffer y(size_t(width) * 2, 235), u(size_t(width / 2), 128), v(u.size(), 128);
    GuardedBuffer rgb(size_t(width) * 8);
    ConvertYUV420ToRGB32(rgb.data(), width * 4, y.data(), u.data(), v.data(), width, width / 2,
                         width, 2);
    const uint8_t level = form == Form::Vector ? 253 : 254;
    for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], i % 4 == 3 ? 255 : level) << i;
    // Y of 16 with neutral chroma gives 0 in every colour channel for both forms.
    std::fill(y.data(), y.data() + y.size(), 16);
    ConvertYUV420ToRGB32(rgb.data(), width * 4, y.data(), u.data(), v.data(), width, width / 2,
                         width, 2);
    for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], i % 4 == 3 ? 255 : 0) << i;
    // White, with alpha bytes of 0, back to YUV.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = i % 4 == 3 ? 0 : 255;
    ConvertRGB32ToYUV420(y.data(), u.data(), v.data(), width, width / 2, rgb.data(), width * 4,
                         width, 2);
    // For the vector form 7037 × 255 + 4096 = 1798531, >> 13 gives 219, plus 16 gives 235. For the
    // scalar form 220 × 255 >> 8 is also 219.
    for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], 235) << i;
    // Adding 0 promotes the byte to int, so a failure prints a number instead of a character.
    for (size_t i = 0; i < u.size(); ++i) ASSERT_EQ(u[i] + 0, 128) << i;
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i] + 0, 128) << i;
  }
}

}  // namespace
} // namespace imaging::convert_test
