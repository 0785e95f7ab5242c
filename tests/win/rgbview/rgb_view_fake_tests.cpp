// The RGB view over DirectDraw stand-ins: changes of memory form between
// rebuilds (Wine gives one form per renderer), failing locks, blit counts
// and references.
#include "tests/win/rgbview/RgbViewFixture.h"

namespace {

uint32_t PixelOf(const FakeSurface* surface, int x, int y)
{
    const BYTE* p = surface->m_pixels.data() + (static_cast<size_t>(y) * surface->m_nWidth + x) * 4;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

class RgbViewFakes : public FakeDirectDrawFixture<RgbViewFixture>
{
protected:
    // The view on a 400 x 300 window, for a picture of that size or not.
    void OpenView(int pictureWidth, int pictureHeight)
    {
        MakeView({pictureWidth, pictureHeight, 4, 3});
        m_window = std::make_unique<TestWindow>(100, 100, 400, 300);
        m_view->SetWindowHandle(m_window->Handle());
        ASSERT_TRUE(m_view->Open());
    }
    FakeSurface* Newest() const { return m_pDirectDraw->m_surfaces.back(); }
    FakeSurface* PrimaryOfLastBuild(size_t surfacesAfter) const
    {
        const auto& made = m_pDirectDraw->m_surfaces;
        return made[made.size() - 1 - surfacesAfter];
    }
};

TEST_F(RgbViewFakes, ABottomUpPictureRestoredIntoASurfaceIsUpright)
{
    // First built in system memory: the scaled picture is kept in heap
    // memory in its own (bottom-up) row order.
    m_pDirectDraw->m_bRefuseVideoMemory = true;
    OpenView(320, 240);
    ASSERT_FALSE(GDIVideoTestAccess::VideoMemory(m_view));
    Send(RgbFrame::TopRedBottomBlue(320, 240, true, Live()), true);
    ASSERT_TRUE(GDIVideoTestAccess::DisplayImage(m_view)->BottomUp());
    m_view->SendData(nullptr, true);

    // Rebuilt in video memory: the picture goes into an image surface.
    m_pDirectDraw->m_bRefuseVideoMemory = false;
    m_view->OnSize();
    ASSERT_TRUE(GDIVideoTestAccess::VideoMemory(m_view));
    CFrameImage* image = GDIVideoTestAccess::DisplayImage(m_view);
    ASSERT_TRUE(image && image->Surface());
    EXPECT_TRUE(GDIVideoTestAccess::DisplayHolds(m_view));
    EXPECT_FALSE(image->BottomUp());
    auto* surface = static_cast<FakeSurface*>(image->Surface());
    EXPECT_TRUE(ColorNear(PixelOf(surface, 200, 10), kRed, 8)) << "top";
    EXPECT_TRUE(ColorNear(PixelOf(surface, 200, 290), kBlue, 8)) << "bottom";
}

TEST_F(RgbViewFakes, APreparedRedrawOnlyBlits)
{
    OpenView(320, 240);
    Send(RgbFrame::Flat(320, 240, kRed, Live()), false);
    // Made in this order: primary, offscreen, image surface.
    ASSERT_EQ(m_pDirectDraw->m_surfaces.size(), 3u);
    FakeSurface* primary = m_pDirectDraw->Primary();
    FakeSurface* offscreen = m_pDirectDraw->Offscreen();
    // Preparing staged the image surface into the offscreen surface and
    // did not touch the screen.
    EXPECT_EQ(offscreen->m_nBlts, 1);
    EXPECT_EQ(primary->m_nBlts, 0);
    const int locks = offscreen->m_nLocks;
    EXPECT_TRUE(m_view->RedrawData(true));
    EXPECT_EQ(primary->m_nBlts, 1);
    EXPECT_EQ(offscreen->m_nBlts, 1);
    EXPECT_EQ(offscreen->m_nLocks, locks);
}

TEST_F(RgbViewFakes, AKeptReferenceIsRestoredInTheFormOfTheNewSurfaces)
{
    // Picture size = display size in system memory: held by reference.
    m_pDirectDraw->m_bRefuseVideoMemory = true;
    OpenView(400, 300);
    ASSERT_TRUE(GDIVideoTestAccess::DirectSample(m_view));
    Send(RgbFrame::TopRedBottomBlue(400, 300, true, Live()), true);
    FakeSurface* offscreen = Newest();
    EXPECT_TRUE(ColorNear(PixelOf(offscreen, 200, 10), kRed, 0));
    EXPECT_TRUE(ColorNear(PixelOf(offscreen, 200, 290), kBlue, 0));
    m_view->SendData(nullptr, true);

    // Rebuilt in video memory: the kept reference is copied, upright, into
    // an image surface, not held where nothing would read it.
    m_pDirectDraw->m_bRefuseVideoMemory = false;
    m_view->OnSize();
    CFrameImage* image = GDIVideoTestAccess::DisplayImage(m_view);
    ASSERT_TRUE(image && image->Surface());
    EXPECT_FALSE(image->Sample());
    auto* surface = static_cast<FakeSurface*>(image->Surface());
    EXPECT_TRUE(ColorNear(PixelOf(surface, 200, 10), kRed, 0));
    EXPECT_TRUE(ColorNear(PixelOf(surface, 200, 290), kBlue, 0));
}

TEST_F(RgbViewFakes, ALockThatFailsOrGivesNoPointerWritesAndShowsNothing)
{
    for (LockAnswer answer : {LockAnswer::Fails, LockAnswer::NullPointer}) {
        SCOPED_TRACE(static_cast<int>(answer));
        m_pDirectDraw->m_bRefuseVideoMemory = true;
        m_pDirectDraw->m_offscreenLockScript = {LockAnswer::Good, answer};
        OpenView(320, 240);
        FakeSurface* offscreen = Newest();
        FakeSurface* primary = PrimaryOfLastBuild(1);
        offscreen->m_bLost = true; // so the restore path runs too
        Send(RgbFrame::Flat(320, 240, kRed, Live()), true);
        m_view->RedrawData(false);
        m_view->OnSize(); // the rebuild's clear takes the same lock
        EXPECT_EQ(primary->m_nBlts, 0) << "nothing may be blitted";
        EXPECT_TRUE(offscreen->Untouched()) << "nothing may be written";
        EXPECT_EQ(offscreen->m_nRestores, 1);
        DeleteView();
        m_window.reset();
    }
}

TEST_F(RgbViewFakes, EveryReferenceIsReleasedAcrossAllThreeForms)
{
    m_pDirectDraw->m_bRefuseVideoMemory = true;
    OpenView(400, 300); // held reference
    Send(RgbFrame::TopRedBottomBlue(400, 300, true, Live()), true);
    m_view->OnSize();
    m_pDirectDraw->m_bRefuseVideoMemory = false;
    m_view->OnSize(); // image surface
    Send(RgbFrame::TopRedBottomBlue(200, 150, false, Live()), false); // re-opens
    m_view->RedrawData(true);
    m_pDirectDraw->m_bRefuseVideoMemory = true;
    m_view->OnDisplayChange(); // heap memory
    m_view->OnPaint();
    EXPECT_TRUE(m_view->Open());
    // Surfaces replaced along the way hold only the test's reference.
    const size_t live = m_pDirectDraw->m_surfaces.size();
    for (size_t i = 0; i + 2 < live; ++i)
        EXPECT_EQ(m_pDirectDraw->m_surfaces[i]->RefCount(), 1u) << "surface " << i;
}

using RgbViewRefusedOutput = RefusedOutputFixture<RgbViewFixture>;

TEST_P(RgbViewRefusedOutput, LeavesTheViewClosedAndReadsNothingOutsideThePicture)
{
    ExpectCleanFailure(static_cast<int>(kVpfRgb32 | kVpfBottomUp));
}

INSTANTIATE_TEST_SUITE_P(Table, RgbViewRefusedOutput,
                         ::testing::Combine(::testing::Values(RefusalPath::Open, RefusalPath::NewFrameSize),
                                            ::testing::Values(Refusal::OutputFormat, Refusal::Offscreen),
                                            ::testing::ValuesIn(kRefusedSizes)),
                         RefusalCaseName);

} // namespace
