#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imaging/ColorConvert.h"
#include "tests/win/views/FakeDDraw.h"
#include "tests/win/views/ViewTestKit.h"
#include "views/FrameImage.h"

namespace {

struct SizeCase
{
    int width, height;
    int yStride, chromaStride;
    int chromaRows;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class FrameImageSizes : public ::testing::TestWithParam<SizeCase>
{
};

// Bytes of one block: margin, guard row, rows, guard row, margin.
size_t BlockBytes(int stride, int rows) { return static_cast<size_t>(rows + 2) * stride + 128; }

// Fills a whole block with a marker, so what a later call writes shows.
void Mark(void* block, size_t bytes) { std::memset(block, 0x5A, bytes); }

// Whether the margins and guard rows of a block still hold the marker.
bool GuardsIntact(const void* block, int stride, int rows)
{
    const auto* b = static_cast<const uint8_t*>(block);
    const size_t head = 64 + static_cast<size_t>(stride);
    const size_t tailStart = head + static_cast<size_t>(stride) * rows;
    const size_t total = BlockBytes(stride, rows);
    for (size_t i = 0; i < head; ++i)
        if (b[i] != 0x5A)
            return false;
    for (size_t i = tailStart; i < total; ++i)
        if (b[i] != 0x5A)
            return false;
    return true;
}

bool Filled(const uint8_t* p, size_t bytes, uint8_t value)
{
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != value)
            return false;
    return true;
}

TEST_P(FrameImageSizes, StridesAlignmentAndGuardsAcrossClearAndConversion)
{
    imaging::InitImaging();
    const SizeCase c = GetParam();
    CFrameImage image;
    image.m_nWidth = c.width;
    image.m_nHeight = c.height;
    ASSERT_TRUE(image.AllocYUV(true));
    EXPECT_EQ(image.m_nYStride, c.yStride);
    EXPECT_EQ(image.m_nUStride, c.chromaStride);
    EXPECT_EQ(image.m_nVStride, c.chromaStride);
    const void* blocks[3] = {image.m_yBlock.Get(), image.m_uBlock.Get(), image.m_vBlock.Get()};
    const YuvPlanes planes = image.Planes();
    const int rows[3] = {c.height, c.chromaRows, c.chromaRows};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[p]) % 64, 0u) << "plane " << p;
        EXPECT_EQ(planes.plane[p], static_cast<const uint8_t*>(blocks[p]) + 64 + planes.pitch[p]) << "plane " << p;
        EXPECT_TRUE(Filled(planes.plane[p], static_cast<size_t>(planes.pitch[p]) * rows[p], p == 0 ? 0 : 128))
            << "plane " << p;
    }

    // A clear and a conversion that reads the planes touch rows only.
    for (int p = 0; p < 3; ++p)
        Mark(const_cast<void*>(blocks[p]), BlockBytes(planes.pitch[p], rows[p]));
    image.ClearYUV();
    image.m_nRgbWidth = c.width;
    image.m_nRgbHeight = c.height;
    ASSERT_TRUE(image.AllocRGB(false));
    EXPECT_EQ(image.m_nRgbStride, (c.width * 4 + 31) & ~31);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.m_rgbBlock.Get()) % 64, 0u);
    Mark(image.m_rgbBlock.Get(), BlockBytes(image.m_nRgbStride, c.height));
    {
        CImageLock lock(&image, DDLOCK_WRITEONLY);
        ASSERT_EQ(lock.Bits(), image.m_pRgb);
        imaging::ConvertYUV420ToRGB32(lock.Bits(), lock.Pitch(), image.m_pY, image.m_pU, image.m_pV, image.m_nYStride,
                                      image.m_nUStride, c.width, c.height);
    }
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(GuardsIntact(blocks[p], planes.pitch[p], rows[p])) << "plane " << p;
        EXPECT_TRUE(Filled(planes.plane[p], static_cast<size_t>(planes.pitch[p]) * rows[p], p == 0 ? 0 : 128));
    }
    EXPECT_TRUE(GuardsIntact(image.m_rgbBlock.Get(), image.m_nRgbStride, c.height));
    image.ClearRGB();
    EXPECT_TRUE(Filled(image.m_pRgb, static_cast<size_t>(image.m_nRgbStride) * c.height, 0));
    EXPECT_TRUE(GuardsIntact(image.m_rgbBlock.Get(), image.m_nRgbStride, c.height));
}

INSTANTIATE_TEST_SUITE_P(Table, FrameImageSizes,
                         ::testing::Values(SizeCase{1, 1, 32, 32, 1}, SizeCase{720, 576, 736, 384, 288},
                                           SizeCase{721, 577, 736, 384, 289}, SizeCase{64, 2, 64, 32, 1}));

TEST(FrameImage, SizesBeyondTheAddressableFailCleanly)
{
    const int sizes[][2] = {{70000, 70000}, {-1, 16}, {16, -1}, {INT_MAX, 2}};
    for (const auto& s : sizes) {
        CFrameImage image;
        image.m_nWidth = image.m_nRgbWidth = s[0];
        image.m_nHeight = image.m_nRgbHeight = s[1];
        EXPECT_FALSE(image.AllocYUV(true)) << s[0] << " x " << s[1];
        EXPECT_EQ(image.m_pY, nullptr);
        EXPECT_FALSE(image.AllocRGB(true)) << s[0] << " x " << s[1];
        EXPECT_EQ(image.m_pRgb, nullptr);
        EXPECT_EQ(image.m_bRgbReady, 0);
    }
}

TEST(FrameImage, LockWithoutAPictureGivesNullAndTheLastStride)
{
    CFrameImage image;
    BYTE* bits = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(image.LockRGB(&bits, DDLOCK_WRITEONLY), 0);
    EXPECT_EQ(bits, nullptr);
}

class FrameImageSurface : public ::testing::Test
{
protected:
    std::shared_ptr<FakeLiveCount> m_live = std::make_shared<FakeLiveCount>();
    void TearDown() override { EXPECT_EQ(m_live->Alive(), 0); }
};

TEST_F(FrameImageSurface, ALostSurfaceIsRestoredOncePerLock)
{
    auto* surface = new FakeSurface(8, 4, m_live);
    surface->m_bLost = true;
    surface->m_lockScript = {LockAnswer::Fails, LockAnswer::Good};
    {
        CFrameImage image;
        image.m_nRgbHeight = 4;
        image.m_spSurface = surface;
        image.ClearRGB();
        EXPECT_EQ(surface->m_nRestores, 1);
        EXPECT_EQ(surface->m_nLocks, 2);
        EXPECT_EQ(surface->m_nUnlocks, 1);
        EXPECT_TRUE(Filled(surface->m_pixels.data(), surface->m_pixels.size(), 0));
    }
    surface->Release();
}

TEST_F(FrameImageSurface, ALockThatFailsOrGivesNoPointerWritesNothing)
{
    const std::vector<LockAnswer> scripts[] = {{LockAnswer::Fails}, {LockAnswer::NullPointer},
                                               {LockAnswer::Fails, LockAnswer::NullPointer}};
    for (const auto& script : scripts) {
        auto* surface = new FakeSurface(8, 4, m_live);
        surface->m_bLost = true;
        surface->m_lockScript = script;
        {
            CFrameImage image;
            image.m_nRgbHeight = 4;
            image.m_spSurface = surface;
            image.ClearRGB();
            {
                CImageLock lock(&image, DDLOCK_WRITEONLY);
                EXPECT_EQ(lock.Bits(), nullptr);
                EXPECT_EQ(lock.Pitch(), 0);
            }
            EXPECT_TRUE(surface->Untouched());
            // Only a lock that took (DD_OK without a pointer) is undone.
            int took = 0;
            for (int i = 0; i < surface->m_nLocks; ++i)
                took += script[std::min<size_t>(i, script.size() - 1)] == LockAnswer::NullPointer;
            EXPECT_EQ(surface->m_nUnlocks, took);
        }
        surface->Release();
    }
}

TEST(FrameImageReal, AllocAfterSurfaceDropsTheSurface)
{
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    {
        CFrameImage image;
        image.m_nRgbWidth = 33;
        image.m_nRgbHeight = 7;
        ASSERT_TRUE(image.CreateSurface(dd, true));
        EXPECT_TRUE(image.m_spSurface);
        EXPECT_EQ(image.m_pRgb, nullptr);
        {
            CImageLock lock(&image, DDLOCK_READONLY);
            ASSERT_NE(lock.Bits(), nullptr);
            EXPECT_GE(lock.Pitch(), 33 * 4);
            for (int row = 0; row < 7; ++row)
                EXPECT_TRUE(Filled(lock.Bits() + row * lock.Pitch(), 33 * 4, 0));
        }
        ASSERT_TRUE(image.AllocRGB(true));
        EXPECT_FALSE(image.m_spSurface);
        EXPECT_NE(image.m_pRgb, nullptr);
        EXPECT_EQ(image.m_bRgbReady, 1);
    }
    EXPECT_EQ(dd->Release(), 0u);
}

} // namespace
