/*
 * Table tests of two geometry functions. FitLetterbox centres a picture of a given aspect in a
 * window, rounding its sides down to multiples of 8 when asked. ClipBlitToScreen cuts a blit's
 * destination to the screen and moves the source edges by the same amounts.
 */
#include <gtest/gtest.h>

#include "views/BlitClip.h"
#include "views/Letterbox.h"

namespace {

struct BoxCase
{
    int windowWidth, windowHeight, aspectX, aspectY;
    bool roundTo8;
    Letterbox expected;
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.windowWidth << "x" << c.windowHeight << "_" << c.aspectX << "to" << c.aspectY << (c.roundTo8 ? "_r8" : "");
}

class LetterboxTable : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(LetterboxTable, PlacesThePicture)
{
    const BoxCase c = GetParam();
    const Letterbox box = FitLetterbox(c.windowWidth, c.windowHeight, c.aspectX, c.aspectY, c.roundTo8);
    EXPECT_EQ(box.width, c.expected.width);
    EXPECT_EQ(box.height, c.expected.height);
    EXPECT_EQ(box.x, c.expected.x);
    EXPECT_EQ(box.y, c.expected.y);
}

// 800 x 480 at 4:3: the height of 480 gives 640 wide, centred at x = (800 - 640) / 2 = 80. A side
// rounded down to 0 is still centred: 7 x 100 gives 0 x 0 at (3, 50).
INSTANTIATE_TEST_SUITE_P(
    Sizes, LetterboxTable,
    ::testing::Values(
        // The YUV view, rounding down to multiples of 8.
        BoxCase{640, 480, 4, 3, true, {640, 480, 0, 0}}, BoxCase{800, 480, 4, 3, true, {640, 480, 80, 0}},
        // 645 -> 640 and 362.8125 -> 362 -> 360: the rounding loses pixels.
        BoxCase{645, 500, 16, 9, true, {640, 360, 2, 70}}, BoxCase{500, 500, 4, 3, true, {496, 368, 2, 66}},
        BoxCase{352, 288, 352, 288, true, {352, 288, 0, 0}}, BoxCase{7, 100, 4, 3, true, {0, 0, 3, 50}},
        BoxCase{100, 7, 4, 3, true, {8, 0, 46, 3}},
        // The RGB view, unrounded.
        BoxCase{800, 600, 16, 9, false, {800, 449, 0, 75}}, BoxCase{1280, 720, 352, 288, false, {880, 720, 200, 0}},
        // Nothing usable: the views refuse to open on 0 x 0.
        BoxCase{0, 480, 4, 3, true, {}}, BoxCase{640, 0, 4, 3, true, {}}, BoxCase{-640, 480, 4, 3, false, {}},
        BoxCase{640, 480, 0, 0, true, {}}, BoxCase{640, 480, -4, 3, true, {}}, BoxCase{640, 480, 4, -3, false, {}},
        BoxCase{640, 480, 0, 3, false, {}}));

struct ClipCase
{
    RECT dst, src;
    bool visible;
    RECT clippedDst, clippedSrc;
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.dst.left << "," << c.dst.top << "," << c.dst.right << "," << c.dst.bottom;
}

class BlitClipTable : public ::testing::TestWithParam<ClipCase>
{
};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(BlitClipTable, CutsToTheScreenAndShiftsTheSource)
{
    const RECT screen = {0, 0, 1280, 1024};
    ClipCase c = GetParam();
    // When the blit is not visible, only the result is checked and the rects are not compared.
    ASSERT_EQ(ClipBlitToScreen(c.dst, c.src, screen), c.visible);
    if (c.visible) {
        EXPECT_TRUE(Same(c.dst, c.clippedDst));
        EXPECT_TRUE(Same(c.src, c.clippedSrc));
    }
}

// Source and destination are the same size in each row, so each pixel cut from the destination
// moves the source by one pixel. From 1200 to 1520, 240 pixels lie past 1280, so the source ends
// at 320 - 240 = 80. From 900 to 1140, 116 lie past 1024, so it ends at 124.
INSTANTIATE_TEST_SUITE_P(
    Rects, BlitClipTable,
    ::testing::Values(ClipCase{{10, 20, 330, 260}, {0, 0, 320, 240}, true, {10, 20, 330, 260}, {0, 0, 320, 240}},
                      ClipCase{{-100, -50, 220, 190}, {0, 0, 320, 240}, true, {0, 0, 220, 190}, {100, 50, 320, 240}},
                      ClipCase{{1200, 900, 1520, 1140}, {0, 0, 320, 240}, true, {1200, 900, 1280, 1024},
                               {0, 0, 80, 124}},
                      ClipCase{{-400, 0, -80, 240}, {0, 0, 320, 240}, false, {}, {}},
                      ClipCase{{1280, 0, 1600, 240}, {0, 0, 320, 240}, false, {}, {}}));

} // namespace
