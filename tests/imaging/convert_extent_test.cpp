// Which columns and rows each form writes for a given size and strides, and
// that every other byte of the output planes stays as it was; with the RGB
// rows running down or up in memory.
#include <random>

#include "tests/imaging/convert_support.h"

namespace imaging::convert_test {
namespace {

// Each case gives a picture's size and strides, with the RGB stride in bytes at four per pixel,
// and the extent the converter must write. Columns below vectorColumns follow the vector formulas
// and the next scalarColumns follow the scalar ones, over the first `rows` rows. Every other byte
// must keep its fill.
struct ExtentCase {
  int width, height, rgbStride, yStride, chromaStride;
  // Wherever anything is written, rows is the height rounded down to even: 5 gives 4 and 15 gives
  // 14, and a height of 1 writes nothing.
  int vectorColumns, scalarColumns, rows;  // what must be written
};

std::ostream& operator<<(std::ostream& out, const ExtentCase& c) {
  return out << c.width << "x" << c.height << " strides " << c.rgbStride << "/" << c.yStride
             << "/" << c.chromaStride;
}

// In the first case 448 / 4 = 112 RGB pixels, a Y stride of 112 and 2 × 56 chroma columns all hold
// 112, so the expected vector extent is 112 columns, past the width of 100. In the second, 416 / 4
// = 104 leaves room for only 96 vector columns, and the scalar form finishes the width. An odd
// width is written only to its even part (7 gives 6, 17 gives 16), and a width of 1 writes
// nothing.
const ExtentCase kCases[] = {
    // Room for 112 columns in every plane: the vector form takes them all.
    {100, 4, 448, 112, 56, 112, 0, 4},
    // One plane too narrow for 112: vector 0..95, scalar 96..99.
    {100, 4, 416, 112, 56, 96, 4, 4},
    {100, 4, 448, 104, 56, 96, 4, 4},
    {100, 4, 448, 112, 52, 96, 4, 4},
    {7, 5, 32, 8, 4, 0, 6, 4},
    {7, 5, 64, 16, 8, 16, 0, 4},
    {0, 4, 64, 16, 8, 0, 0, 0},
    {1, 4, 64, 16, 8, 0, 0, 0},
    {2, 4, 8, 2, 1, 0, 2, 4},
    {2, 4, 64, 16, 8, 16, 0, 4},
    {15, 3, 60, 15, 7, 0, 14, 2},
    {16, 2, 64, 16, 8, 16, 0, 2},
    {17, 17, 68, 17, 9, 16, 0, 16},
    {18, 16, 72, 18, 9, 16, 2, 16},
    {18, 15, 128, 32, 16, 32, 0, 14},
    {16, 0, 64, 16, 8, 0, 0, 0},
    {16, 1, 64, 16, 8, 0, 0, 0},
    {64, 2, 256, 64, 32, 64, 0, 2},
    {240, 2, 960, 240, 120, 240, 0, 2},  // wide kernel, then the narrower
    {250, 2, 1000, 250, 125, 240, 10, 2},
    // Strides too small for one row: nothing is converted.
    {100, 4, 396, 112, 56, 0, 0, 0},
    {100, 4, 448, 98, 56, 0, 0, 0},
    {100, 4, 448, 112, 49, 0, 0, 0},
};

// Every output byte starts as this value, so a byte still equal to it after the call counts as not
// written.
constexpr uint8_t kUntouched = 0xFF;  // never a Y, U or V value

// Parameterised over kernel path, case and RGB row direction.
class ExtentTest : public testing::TestWithParam<std::tuple<ColorPath, ExtentCase, bool>> {
 protected:
  // The requested path is forced after the tables are set up, and a path the processor cannot run
  // skips the test instead of failing it.
  void SetUp() override {
    InitColorTables();
    if (!UseColorPath(std::get<0>(GetParam())))
      GTEST_SKIP() << "processor lacks this path";
  }
  // Initialising again keeps the path forced in SetUp from carrying into later tests.
  void TearDown() override { InitColorTables(); }

  const ExtentCase& Case() const { return std::get<1>(GetParam()); }
  // Upward: the RGB side is given from its buffer's last row with a
  // negative stride, as a bottom-up picture is.
  bool Upward() const { return std::get<2>(GetParam()); }
  // Byte offset of picture row `row` in the RGB buffer. Upward pictures store row 0 last, so with
  // height 4 and stride 448 row 0 sits at 3 × 448 = 1344 and row 3 at 0.
  size_t RgbRow(int row) const {
    return size_t(Upward() ? Case().height - 1 - row : row) * size_t(Case().rgbStride);
  }
  // The height check matters for upward cases of height 0, where RgbRow(0) would compute
  // size_t(-1) × stride and point far outside the buffer.
  uint8_t* RgbTop(GuardedBuffer& rgb) const {
    return Case().height > 0 ? rgb.data() + RgbRow(0) : rgb.data();
  }
  // Negative when upward, so one row on from RgbTop moves back toward the start of the buffer.
  int RgbStride() const { return Upward() ? -Case().rgbStride : Case().rgbStride; }
  // Buffer sizes in bytes. Chroma planes hold height / 2 rows (5 gives 2), so an odd last luma row
  // has no chroma row of its own.
  size_t Rows(int stride, bool chroma) const {
    const int rows = chroma ? Case().height / 2 : Case().height;
    return size_t(rows) * size_t(stride);
  }
  Form FormOf(int column) const {
    return column < Case().vectorColumns ? Form::Vector : Form::Scalar;
  }
  // A pixel is expected to be written only inside the case's rows and its vector plus scalar
  // columns, which can reach past the width into stride padding.
  bool Written(int row, int column) const {
    return row < Case().rows && column < Case().vectorColumns + Case().scalarColumns;
  }
  // A fixed seed, so each instance sees the same inputs on every run.
  std::mt19937 random_{7};
};

TEST_P(ExtentTest, ToRgbWritesExactlyTheColumnsOfEachForm) {
  const ExtentCase& c = Case();
  GuardedBuffer y(Rows(c.yStride, false)), u(Rows(c.chromaStride, true)),
      v(Rows(c.chromaStride, true)), rgb(Rows(c.rgbStride, false), kUntouched);
  for (GuardedBuffer* plane : {&y, &u, &v})
    for (size_t i = 0; i < plane->size(); ++i) (*plane)[i] = uint8_t(random_());
  ConvertYUV420ToRGB32(RgbTop(rgb), RgbStride(), y.data(), u.data(), v.data(), c.yStride,
                       c.chromaStride, c.width, c.height);
  for (int row = 0; row < c.height; ++row) {
    // Scans every pixel slot the stride holds, not just the width, so writes into the padding are
    // caught as well as missing ones.
    for (int column = 0; column < c.rgbStride / 4; ++column) {
      const uint8_t* px = &rgb[RgbRow(row) + size_t(column) * 4];
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      if (!Written(row, column)) {
        // The AND equals 0xFF only when all four bytes, alpha included, still hold the fill.
        ASSERT_EQ(px[0] & px[1] & px[2] & px[3], kUntouched);
        continue;
      }
      // One U and V pair serves each 2 × 2 block, so row 3, column 5 reads chroma row 1, column 2.
      const size_t chroma = size_t(row / 2) * c.chromaStride + column / 2;
      const Bgra want = ExpectedRgb(FormOf(column), y[size_t(row) * c.yStride + column],
                                    u[chroma], v[chroma]);
      ASSERT_EQ((Bgra{px[0], px[1], px[2]}), want);
      // Written alpha must be 255 whatever the input.
      ASSERT_EQ(px[3], 255);
    }
  }
}

TEST_P(ExtentTest, ToYuvWritesExactlyTheColumnsOfEachForm) {
  const ExtentCase& c = Case();
  GuardedBuffer rgb(Rows(c.rgbStride, false)), y(Rows(c.yStride, false), kUntouched),
      u(Rows(c.chromaStride, true), kUntouched), v(Rows(c.chromaStride, true), kUntouched);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(random_());
  ConvertRGB32ToYUV420(y.data(), u.data(), v.data(), c.yStride, c.chromaStride, RgbTop(rgb),
                       RgbStride(), c.width, c.height);
  auto pixel = [&](int row, int column) { return &rgb[RgbRow(row) + size_t(column) * 4]; };
  for (int row = 0; row < c.height; ++row) {
    // Runs to the Y stride, so padding columns are checked too.
    for (int column = 0; column < c.yStride; ++column) {
      SCOPED_TRACE(testing::Message() << "Y row " << row << " column " << column);
      const uint8_t got = y[size_t(row) * c.yStride + column];
      if (!Written(row, column)) {
        ASSERT_EQ(got, kUntouched);
        continue;
      }
      const uint8_t* px = pixel(row, column);
      ASSERT_EQ(got, ExpectedLuma(FormOf(column), px[0], px[1], px[2]));
    }
  }
  // Chroma is checked across its whole stride. A block counts as written when its top-left pixel
  // does.
  for (int row = 0; row < c.height / 2; ++row) {
    for (int column = 0; column < c.chromaStride; ++column) {
      SCOPED_TRACE(testing::Message() << "chroma row " << row << " column " << column);
      const size_t at = size_t(row) * c.chromaStride + column;
      if (!Written(2 * row, 2 * column)) {
        ASSERT_EQ(u[at], kUntouched);
        ASSERT_EQ(v[at], kUntouched);
        continue;
      }
      int sum[3] = {0, 0, 0};
      for (int d = 0; d < 4; ++d)
        for (int ch = 0; ch < 3; ++ch) sum[ch] += pixel(2 * row + d / 2, 2 * column + d % 2)[ch];
      // The block takes the form of its left column, and every case's vectorColumns is even, so
      // both columns share it.
      const Form form = FormOf(2 * column);
      ASSERT_EQ(u[at], ExpectedU(form, sum[0], sum[1], sum[2]));
      ASSERT_EQ(v[at], ExpectedV(form, sum[0], sum[1], sum[2]));
    }
  }
}

// Names carry path, size, the three strides and the direction, for example
// Sse41_100x4_416_112_56_upward.
std::string CaseName(const testing::TestParamInfo<ExtentTest::ParamType>& info) {
  const ExtentCase& c = std::get<1>(info.param);
  return PathName({std::get<0>(info.param), info.index}) + "_" + std::to_string(c.width) + "x" +
         std::to_string(c.height) + "_" + std::to_string(c.rgbStride) + "_" +
         std::to_string(c.yStride) + "_" + std::to_string(c.chromaStride) +
         (std::get<2>(info.param) ? "_upward" : "");
}

// Every path × the 23 cases × both row directions gives 184 instances. Paths the processor lacks
// are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Sizes, ExtentTest,
                         testing::Combine(testing::ValuesIn(AllPaths()), testing::ValuesIn(kCases),
                                          testing::Bool()),
                         CaseName);

// Null planes, Y and chroma strides that are not positive and a zero RGB
// stride convert nothing.
TEST(ExtentRefusal, BadArgumentsWriteNothing) {
  InitColorTables();
  // Buffers for a 16 × 4 picture with tight strides (64 RGB bytes per row, Y 16, chroma 8), all
  // filled with 0xFF.
  GuardedBuffer rgb(64 * 4, kUntouched), y(64, kUntouched), u(16, kUntouched), v(16, kUntouched);
  ConvertYUV420ToRGB32(rgb.data(), 64, nullptr, u.data(), v.data(), 16, 8, 16, 4);
  ConvertYUV420ToRGB32(rgb.data(), 64, y.data(), nullptr, v.data(), 16, 8, 16, 4);
  // A zero RGB stride, with everything else valid.
  ConvertYUV420ToRGB32(rgb.data(), 0, y.data(), u.data(), v.data(), 16, 8, 16, 4);
  ConvertYUV420ToRGB32(rgb.data(), 64, y.data(), u.data(), v.data(), -16, 8, 16, 4);
  ConvertYUV420ToRGB32(nullptr, 64, y.data(), u.data(), v.data(), 16, 8, 16, 4);
  for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], kUntouched) << i;
  ConvertRGB32ToYUV420(y.data(), u.data(), nullptr, 16, 8, rgb.data(), 64, 16, 4);
  ConvertRGB32ToYUV420(y.data(), u.data(), v.data(), 16, -8, rgb.data(), 64, 16, 4);
  ConvertRGB32ToYUV420(y.data(), u.data(), v.data(), 16, 8, nullptr, 64, 16, 4);
  // Here the negative value is the width, not a stride.
  ConvertRGB32ToYUV420(y.data(), u.data(), v.data(), 16, 8, rgb.data(), 64, -16, 4);
  for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], kUntouched) << i;
  // Both the U and the V byte must still hold 0xFF.
  for (size_t i = 0; i < u.size(); ++i) ASSERT_EQ(u[i] & v[i], kUntouched) << i;
}

}  // namespace
} // namespace imaging::convert_test
