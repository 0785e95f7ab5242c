// Every input a form can meet, checked against the formulas: all (Y, U, V)
// on the way to RGB; all single-colour blocks and a million random mixed
// blocks on the way to YUV. The vector form runs on every kernel path.
#include <random>

#include "tests/imaging/convert_support.h"

namespace imaging::convert_test {
namespace {

// Pictures that the chosen form converts whole: the vector form takes widths
// in multiples of 16 with tight strides, the scalar form widths below 16.
struct Geometry {
  int width, height;
};

Geometry ToRgbGeometry(Form form) { return form == Form::Vector ? Geometry{256, 2} : Geometry{14, 38}; }
Geometry ToYuvGeometry(Form form) { return form == Form::Vector ? Geometry{512, 512} : Geometry{14, 18726}; }

// Runs every (U, V) pair through pictures whose Y samples cycle over 0..255.
void CheckAllYuvToRgb(Form form) {
  const auto [w, h] = ToRgbGeometry(form);
  GuardedBuffer y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  GuardedBuffer rgb(size_t(w) * 4 * h);
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7);  // 7 is odd: every value
  int mismatches = 0;
  std::string first;
  for (int cu = 0; cu < 256; ++cu) {
    for (int cv = 0; cv < 256; ++cv) {
      std::fill(u.data(), u.data() + u.size(), uint8_t(cu));
      std::fill(v.data(), v.data() + v.size(), uint8_t(cv));
      ConvertYUV420ToRGB32(rgb.data(), w * 4, y.data(), u.data(), v.data(), w, w / 2, w, h);
      for (size_t i = 0; i < y.size(); ++i) {
        const uint8_t* px = &rgb[4 * i];
        if (Bgra{px[0], px[1], px[2]} == ExpectedRgb(form, y[i], cu, cv) && px[3] == 255)
          continue;
        if (mismatches++ == 0)
          first = "Y " + std::to_string(y[i]) + " U " + std::to_string(cu) + " V " +
                  std::to_string(cv) + " gave " + std::to_string(px[0]) + "," +
                  std::to_string(px[1]) + "," + std::to_string(px[2]) + "," +
                  std::to_string(px[3]);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first: " << first;
}

// Converts the picture in `rgb` and checks every Y, U and V it produced.
int CountYuvMismatches(Form form, const GuardedBuffer& rgb, std::string* first) {
  const auto [w, h] = ToYuvGeometry(form);
  GuardedBuffer y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  ConvertRGB32ToYUV420(y.data(), u.data(), v.data(), w, w / 2, rgb.data(), w * 4, w, h);
  int mismatches = 0;
  auto note = [&](const char* what, int row, int col, int got, int want) {
    if (mismatches++ == 0)
      *first = std::string(what) + " at row " + std::to_string(row) + " column " +
               std::to_string(col) + ": " + std::to_string(got) + " instead of " +
               std::to_string(want);
  };
  for (int row = 0; row < h; row += 2) {
    for (int col = 0; col < w; col += 2) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* px = &rgb[size_t(row + dy) * w * 4 + size_t(col + dx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += px[c];
          const int want = ExpectedLuma(form, px[0], px[1], px[2]);
          const int got = y[size_t(row + dy) * w + col + dx];
          if (got != want) note("Y", row + dy, col + dx, got, want);
        }
      }
      const size_t c = size_t(row / 2) * (w / 2) + col / 2;
      const int wantU = ExpectedU(form, sum[0], sum[1], sum[2]);
      const int wantV = ExpectedV(form, sum[0], sum[1], sum[2]);
      if (u[c] != wantU) note("U", row, col, u[c], wantU);
      if (v[c] != wantV) note("V", row, col, v[c], wantV);
    }
  }
  return mismatches;
}

// Every (R, G, B) as a 2 by 2 block of one colour, one picture per red value;
// the alpha bytes are random and must not matter.
void CheckAllSingleColourBlocks(Form form) {
  const auto [w, h] = ToYuvGeometry(form);
  GuardedBuffer rgb(size_t(w) * 4 * h);
  std::mt19937 random(1);
  for (int red = 0; red < 256; ++red) {
    int block = 0;
    for (int row = 0; row < h; row += 2) {
      for (int col = 0; col < w; col += 2, ++block) {
        for (int d = 0; d < 4; ++d) {
          uint8_t* px = &rgb[size_t(row + d / 2) * w * 4 + size_t(col + d % 2) * 4];
          px[0] = uint8_t(block);
          px[1] = uint8_t(block >> 8);
          px[2] = uint8_t(red);
          px[3] = uint8_t(random());
        }
      }
    }
    std::string first;
    ASSERT_EQ(CountYuvMismatches(form, rgb, &first), 0) << "red " << red << ", first " << first;
  }
}

void CheckRandomBlocks(Form form) {
  const auto [w, h] = ToYuvGeometry(form);
  GuardedBuffer rgb(size_t(w) * 4 * h);
  std::mt19937 random(2);
  for (int round = 0; round < 16; ++round) {  // 16 x 65536 blocks
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(random());
    std::string first;
    ASSERT_EQ(CountYuvMismatches(form, rgb, &first), 0) << "round " << round << ", " << first;
  }
}

using VectorFormTest = PathTest;

TEST_P(VectorFormTest, EveryYuvGivesTheFormulaRgb) { CheckAllYuvToRgb(Form::Vector); }
TEST_P(VectorFormTest, EverySingleColourBlockGivesTheFormulaYuv) {
  CheckAllSingleColourBlocks(Form::Vector);
}
TEST_P(VectorFormTest, RandomBlocksGiveTheFormulaYuv) { CheckRandomBlocks(Form::Vector); }

INSTANTIATE_TEST_SUITE_P(Paths, VectorFormTest, testing::ValuesIn(AllPaths()), PathName);

class ScalarFormTest : public testing::Test {
 protected:
  void SetUp() override {
    // Twice: filling the tables again must give the same values.
    InitColorTables();
    InitColorTables();
  }
};

TEST_F(ScalarFormTest, EveryYuvGivesTheFormulaRgb) { CheckAllYuvToRgb(Form::Scalar); }
TEST_F(ScalarFormTest, EverySingleColourBlockGivesTheFormulaYuv) {
  CheckAllSingleColourBlocks(Form::Scalar);
}
TEST_F(ScalarFormTest, RandomBlocksGiveTheFormulaYuv) { CheckRandomBlocks(Form::Scalar); }

}  // namespace
} // namespace imaging::convert_test
