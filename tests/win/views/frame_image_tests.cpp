/*
 * Checks how CFrameImage lays out its memory and how its clears, conversion, held samples and
 * DirectDraw surfaces use it. FrameImageTestAccess reads the private blocks, so a test can fill a
 * whole block with 0x5A, run a clear or a conversion, and then check that only the picture rows
 * changed. Failed allocations, empty locks and held-frame reference counts are checked on a bare
 * image. Lost and failing surfaces go through a scripted fake DirectDraw, whose live count must
 * reach zero, and one test uses the real DirectDraw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "com/ComPtr.h"
#include "imaging/ColorConvert.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "tests/win/fakes/FakeVideoSample.h"
#include "tests/win/views/FakeDDraw.h"
#include "tests/win/views/ViewTestKit.h"
#include "views/FrameImage.h"

// The blocks behind the pictures, which the image's interface does not show.
struct FrameImageTestAccess
{
    static void* Block(const CFrameImage& image, int plane)
    {
        // Callers pass 0, 1 or 2, in plane order: Y, then U, then V.
        const CAlignedBlock* blocks[3] = {&image.m_yBlock, &image.m_uBlock, &image.m_vBlock};
        return blocks[plane]->Get();
    }
    static void* RgbBlock(const CFrameImage& image) { return image.m_rgbBlock.Get(); }
};

namespace {

// One table row: the size asked for, and the strides and chroma row count the image must give. The
// rows' strides are multiples of 32 and the chroma rows are (height + 1) / 2: 721 wide gives a 736
// luma stride, its 361 chroma pixels give 384, and 577 rows give 289.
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
    // The head is the 64-byte margin plus the guard row before the first picture row. The tail
    // runs from just after the last row to the end of the block: the other guard row and the end
    // margin, stride + 64 bytes in all.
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
    // Allocated with true, the rows start cleared: luma reads 0 and chroma reads 128, as checked
    // below.
    ASSERT_TRUE(image.AllocYUV(c.width, c.height, true));
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    const YuvPlanes planes = image.Planes();
    EXPECT_EQ(planes.pitch[0], c.yStride);
    EXPECT_EQ(planes.pitch[1], c.chromaStride);
    EXPECT_EQ(planes.pitch[2], c.chromaStride);
    void* blocks[3];
    for (int p = 0; p < 3; ++p)
        blocks[p] = FrameImageTestAccess::Block(image, p);
    const int rows[3] = {c.height, c.chromaRows, c.chromaRows};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[p]) % 64, 0u) << "plane " << p;
        // Each plane's first row starts one stride past the 64-byte margin, which leaves a whole
        // guard row in front of it.
        EXPECT_EQ(planes.plane[p], static_cast<const uint8_t*>(blocks[p]) + 64 + planes.pitch[p]) << "plane " << p;
        EXPECT_TRUE(Filled(planes.plane[p], static_cast<size_t>(planes.pitch[p]) * rows[p], p == 0 ? 0 : 128))
            << "plane " << p;
    }

    // A clear and a conversion that reads the planes touch rows only.
    for (int p = 0; p < 3; ++p)
        Mark(blocks[p], BlockBytes(planes.pitch[p], rows[p]));
    // ClearYUV must write the rows back to 0 and 128 over the marker and leave the margins and
    // guard rows marked.
    image.ClearYUV();
    ASSERT_TRUE(image.AllocRGB(c.width, c.height, false));
    EXPECT_EQ(image.RgbWidth(), c.width);
    EXPECT_EQ(image.RgbHeight(), c.height);
    void* rgbBlock = FrameImageTestAccess::RgbBlock(image);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rgbBlock) % 64, 0u);
    int rgbStride = 0;
    {
        CImageLock lock(&image, DDLOCK_WRITEONLY);
        rgbStride = lock.Pitch();
        // 4 bytes a pixel, rounded up to 32: 721 pixels give 2884 bytes, then 2912.
        EXPECT_EQ(rgbStride, (c.width * 4 + 31) & ~31);
        ASSERT_EQ(lock.Bits(), static_cast<uint8_t*>(rgbBlock) + 64 + rgbStride);
        // The block is marked after the lock, so the guards show any write the conversion makes
        // outside the rows.
        Mark(rgbBlock, BlockBytes(rgbStride, c.height));
        imaging::ConvertYUV420ToRGB32(lock.Bits(), lock.Pitch(), planes.plane[0], planes.plane[1], planes.plane[2],
                                      planes.pitch[0], planes.pitch[1], c.width, c.height);
    }
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(GuardsIntact(blocks[p], planes.pitch[p], rows[p])) << "plane " << p;
        EXPECT_TRUE(Filled(planes.plane[p], static_cast<size_t>(planes.pitch[p]) * rows[p], p == 0 ? 0 : 128));
    }
    EXPECT_TRUE(GuardsIntact(rgbBlock, rgbStride, c.height));
    image.ClearRGB();
    EXPECT_TRUE(Filled(static_cast<uint8_t*>(rgbBlock) + 64 + rgbStride, static_cast<size_t>(rgbStride) * c.height, 0));
    EXPECT_TRUE(GuardsIntact(rgbBlock, rgbStride, c.height));
}

INSTANTIATE_TEST_SUITE_P(Table, FrameImageSizes,
                         ::testing::Values(SizeCase{1, 1, 32, 32, 1}, SizeCase{720, 576, 736, 384, 288},
                                           SizeCase{721, 577, 736, 384, 289}, SizeCase{64, 2, 64, 32, 1}));

TEST(FrameImage, SizesBeyondTheAddressableFailCleanly)
{
    // 70000 x 70000 is 4.9 billion pixels, more than an int holds; INT_MAX wide overflows once
    // rounded to a stride. After each failure the image must have no planes, no lockable RGB and
    // must not be ready.
    const int sizes[][2] = {{70000, 70000}, {-1, 16}, {16, -1}, {INT_MAX, 2}};
    for (const auto& s : sizes) {
        CFrameImage image;
        EXPECT_FALSE(image.AllocYUV(s[0], s[1], true)) << s[0] << " x " << s[1];
        EXPECT_EQ(image.Planes().plane[0], nullptr);
        EXPECT_FALSE(image.AllocRGB(s[0], s[1], true)) << s[0] << " x " << s[1];
        EXPECT_EQ(CImageLock(&image, DDLOCK_WRITEONLY).Bits(), nullptr);
        EXPECT_FALSE(image.RgbReady());
    }
}

TEST(FrameImage, LockWithoutAPictureGivesNullAndTheLastStride)
{
    CFrameImage image;
    // The non-null start value shows that LockRGB writes null; with nothing ever allocated, the
    // stride it returns is 0.
    BYTE* bits = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(image.LockRGB(&bits, DDLOCK_WRITEONLY), 0);
    EXPECT_EQ(bits, nullptr);
}

TEST(FrameImage, AHeldFrameReplacesThePixelsAndIsLetGoForPixelsAgain)
{
    // The test holds one reference of its own throughout.
    zav::CComPtr<IVideoSample> frame;
    frame.Attach(FakeVideoSample::Create(0, 0.0, 40.0));
    // The count less the test's own reference, which is what the image holds.
    const auto refs = [&] { return static_cast<FakeVideoSample*>(frame.Get())->RefCount() - 1; };
    {
        CFrameImage image;
        ASSERT_TRUE(image.AllocYUV(16, 8, true));
        ASSERT_TRUE(image.AllocRGB(16, 8, true));
        // While the frame is held, the image reports bottom-up and shows neither its own planes
        // nor RGB.
        image.HoldSample(frame, {{16, 8}, true});
        EXPECT_EQ(image.Sample(), frame.Get());
        EXPECT_EQ(refs(), 1u);
        EXPECT_TRUE(image.BottomUp());
        EXPECT_TRUE(image.SampleShape().SizeIs(16, 8)) << "the size the frame was made for";
        EXPECT_EQ(image.Planes().plane[0], nullptr);
        EXPECT_FALSE(image.RgbReady());

        image.HoldPixels(false);
        EXPECT_EQ(image.Sample(), nullptr);
        EXPECT_EQ(refs(), 0u);
        EXPECT_FALSE(image.BottomUp());
        image.HoldSample(frame, {{16, 8}, false});
        // Holding the frame it already holds must not take a second reference.
        image.HoldSample(frame, {{16, 8}, false}); // the frame it already holds
        EXPECT_EQ(refs(), 1u);
    }
    EXPECT_EQ(refs(), 0u) << "the image lets go of a held frame when it ends";
}

class FrameImageSurface : public ::testing::Test
{
protected:
    // Every fake the images made must be released by now, or Alive stays above 0.
    void TearDown() override
    {
        m_pDirectDraw->Release();
        EXPECT_EQ(m_live->Alive(), 0);
    }
    // Gives image an 8 x 4 surface, lost, that answers its locks by script.
    FakeSurface* LostSurface(CFrameImage& image, std::vector<LockAnswer> script)
    {
        if (!image.CreateSurface(m_pDirectDraw, 8, 4, false))
            return nullptr;
        // The surface just created is the last one in the fake's list.
        FakeSurface* surface = m_pDirectDraw->m_surfaces.back();
        surface->m_bLost = true;
        surface->m_lockScript = std::move(script);
        return surface;
    }

    std::shared_ptr<FakeLiveCount> m_live = std::make_shared<FakeLiveCount>();
    FakeDirectDraw* m_pDirectDraw = new FakeDirectDraw(m_live);
};

TEST_F(FrameImageSurface, ALostSurfaceIsRestoredOncePerLock)
{
    CFrameImage image;
    // The first lock fails on the lost surface, the surface is restored once, and the second lock
    // succeeds: two locks and one unlock.
    FakeSurface* surface = LostSurface(image, {LockAnswer::Fails, LockAnswer::Good});
    ASSERT_NE(surface, nullptr);
    image.ClearRGB();
    EXPECT_EQ(surface->m_nRestores, 1);
    EXPECT_EQ(surface->m_nLocks, 2);
    EXPECT_EQ(surface->m_nUnlocks, 1);
    EXPECT_TRUE(Filled(surface->m_pixels.data(), surface->m_pixels.size(), 0));
}

TEST_F(FrameImageSurface, ALockThatFailsOrGivesNoPointerWritesNothing)
{
    const std::vector<LockAnswer> scripts[] = {{LockAnswer::Fails}, {LockAnswer::NullPointer},
                                               {LockAnswer::Fails, LockAnswer::NullPointer}};
    for (const auto& script : scripts) {
        CFrameImage image;
        FakeSurface* surface = LostSurface(image, script);
        ASSERT_NE(surface, nullptr);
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
}

TEST(FrameImageReal, AllocAfterSurfaceDropsTheSurface)
{
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    {
        CFrameImage image;
        // With a surface, the RGB pixels live there: the image is ready and has no RGB block.
        ASSERT_TRUE(image.CreateSurface(dd, 33, 7, true));
        EXPECT_NE(image.Surface(), nullptr);
        EXPECT_TRUE(image.RgbReady());
        EXPECT_EQ(FrameImageTestAccess::RgbBlock(image), nullptr);
        {
            CImageLock lock(&image, DDLOCK_READONLY);
            ASSERT_NE(lock.Bits(), nullptr);
            // The surface pitch can be wider than 33 * 4 bytes, so each row is read at its own
            // offset.
            EXPECT_GE(lock.Pitch(), 33 * 4);
            for (int row = 0; row < 7; ++row)
                EXPECT_TRUE(Filled(lock.Bits() + row * lock.Pitch(), 33 * 4, 0));
        }
        // Allocating RGB memory afterwards drops the surface, and locks then reach the block.
        ASSERT_TRUE(image.AllocRGB(33, 7, true));
        EXPECT_EQ(image.Surface(), nullptr);
        EXPECT_NE(CImageLock(&image, DDLOCK_READONLY).Bits(), nullptr);
        EXPECT_TRUE(image.RgbReady());
    }
    // Once the image has ended, this must be the last reference to the DirectDraw object.
    EXPECT_EQ(dd->Release(), 0u);
}

} // namespace
