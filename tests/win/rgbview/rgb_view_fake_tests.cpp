// The RGB view over DirectDraw stand-ins: changes of memory form between
// rebuilds (Wine gives one form per renderer), failing locks, blit counts
// and references.
#include "tests/win/rgbview/RgbViewFixture.h"

namespace {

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
    EXPECT_TRUE(ColorNear(surface->Pixel(200, 10), kRed, 8)) << "top";
    EXPECT_TRUE(ColorNear(surface->Pixel(200, 290), kBlue, 8)) << "bottom";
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
    EXPECT_TRUE(ColorNear(offscreen->Pixel(200, 10), kRed, 0));
    EXPECT_TRUE(ColorNear(offscreen->Pixel(200, 290), kBlue, 0));
    m_view->SendData(nullptr, true);

    // Rebuilt in video memory: the kept reference is copied, upright, into
    // an image surface, not held where nothing would read it.
    m_pDirectDraw->m_bRefuseVideoMemory = false;
    m_view->OnSize();
    CFrameImage* image = GDIVideoTestAccess::DisplayImage(m_view);
    ASSERT_TRUE(image && image->Surface());
    EXPECT_FALSE(image->Sample());
    auto* surface = static_cast<FakeSurface*>(image->Surface());
    EXPECT_TRUE(ColorNear(surface->Pixel(200, 10), kRed, 0));
    EXPECT_TRUE(ColorNear(surface->Pixel(200, 290), kBlue, 0));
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

// Where DirectDraw puts the offscreen surface, which decides the form of
// the view's display-size picture (an image surface in the video-memory
// form; in the system-memory form the picture held by reference when its
// size is the picture area's, heap memory otherwise).
enum class OffscreenMemory { Video, System };

using RgbKeptCase = std::tuple<ReopenPath, ReopenSize, OffscreenMemory>;

class RgbViewKept : public KeptPictureFixture<RgbViewFixture>
{
protected:
    // Red over the top half, blue below, in that RGB32 code.
    GuardedFrame* RedOverBlue(int code, int width, int height) const
    {
        return GuardedFrame::Rgb32(
            code, width, height, [height](int, int y) { return y < height / 2 ? kRed : kBlue; }, Live());
    }
    // The pixel at (x, y) of the picture area as the view brings it to the
    // screen: from its image surface, or as copied into the offscreen one.
    uint32_t Shown(int x, int y) const
    {
        CFrameImage* image = GDIVideoTestAccess::DisplayImage(m_view);
        IDirectDrawSurface* surface =
            image && image->Surface() ? image->Surface() : GDIVideoTestAccess::Offscreen(m_view);
        return static_cast<FakeSurface*>(surface)->Pixel(x, y);
    }
    // A picture area of that size shows red over blue.
    void ExpectRedOverBlue(const ReopenSize& area) const
    {
        EXPECT_TRUE(ColorNear(Shown(area.width / 2, area.height / 4), kRed, 8)) << "top";
        EXPECT_TRUE(ColorNear(Shown(area.width / 2, area.height * 3 / 4), kBlue, 8)) << "bottom";
    }
    // What reads the kept picture again after a re-open, each in turn.
    std::vector<std::pair<const char*, std::function<void()>>> Readers()
    {
        return {
            {"OnPaint", [this] { m_view->OnPaint(); }},
            {"OnSize", [this] { m_view->OnSize(); }},
            {"RedrawData(FALSE)", [this] { m_view->RedrawData(false); }},
            {"SendData(NULL)", [this] { m_view->SendData(nullptr, true); }},
            {"OnSize without a current picture", [this] { m_view->OnSize(); }},
        };
    }
};

class RgbViewKeptPicture : public RgbViewKept, public ::testing::WithParamInterface<RgbKeptCase>
{};

// The view opens for bottom-up pictures and keeps one; it is opened again
// for top-down pictures.
TEST_P(RgbViewKeptPicture, IsReadAtItsOwnSizeAndRowOrderAndShownScaledToThePictureArea)
{
    const auto& [path, size, memory] = GetParam();
    m_pDirectDraw->m_bRefuseVideoMemory = memory == OffscreenMemory::System;
    ASSERT_NO_FATAL_FAILURE(OpenForKeptPicture(size));
    ASSERT_TRUE(GDIVideoTestAccess::BottomUp(m_view));
    Send(RedOverBlue(static_cast<int>(kVpfRgb32 | kVpfBottomUp), kKeptWidth, kKeptHeight), true);
    ASSERT_TRUE(Reopen(path, size, kVpfRgb32));
    ASSERT_FALSE(GDIVideoTestAccess::BottomUp(m_view));
    ASSERT_TRUE(RectIs(Picture(), {0, 0, size.width, size.height}));
    const bool sameSize = size.width == kKeptWidth && size.height == kKeptHeight;
    for (const auto& [name, reader] : Readers()) {
        SCOPED_TRACE(name);
        reader();
        CFrameImage* image = GDIVideoTestAccess::DisplayImage(m_view);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Sample() != nullptr, memory == OffscreenMemory::System && sameSize)
            << "held by reference only at the picture area's size";
        ExpectRedOverBlue(size);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RgbViewKeptPicture,
                         ::testing::Combine(::testing::Values(ReopenPath::OpenActive, ReopenPath::ReplaceWindow),
                                            ::testing::ValuesIn(kReopenSizes),
                                            ::testing::Values(OffscreenMemory::Video, OffscreenMemory::System)),
                         [](const ::testing::TestParamInfo<RgbKeptCase>& info) {
                             std::ostringstream name;
                             PrintTo(std::get<0>(info.param), &name);
                             name << std::get<1>(info.param).name
                                  << (std::get<2>(info.param) == OffscreenMemory::Video ? "VideoMemory"
                                                                                        : "SystemMemory");
                             return name.str();
                         });

using RgbOwnFormatCase = std::tuple<OwnPicture, OffscreenMemory>;

class RgbViewOwnFormat : public RgbViewKept, public ::testing::WithParamInterface<RgbOwnFormatCase>
{};

// The transform hands back a picture whose own format is not the one the
// view asked for: when it comes and when kept across a re-open, it is read
// at its own size in the row order asked for, scaled to the picture area
// the view has then, or not at all in another pixel format or without a
// format (the last picture stays; after a re-open there is none).
TEST_P(RgbViewOwnFormat, IsReadOnlyWithinItsOwnFormat)
{
    const auto& [own, memory] = GetParam();
    const int asked = static_cast<int>(kVpfRgb32 | kVpfBottomUp);
    m_pDirectDraw->m_bRefuseVideoMemory = memory == OffscreenMemory::System;
    ASSERT_NO_FATAL_FAILURE(OpenForKeptPicture(kOwnPictureWindow));
    ASSERT_TRUE(GDIVideoTestAccess::BottomUp(m_view));
    auto green = [this] {
        return GuardedFrame::Rgb32(
            kVpfRgb32, kKeptWidth, kKeptHeight, [](int, int) { return kGreen; }, Live());
    };
    Send(green(), true);
    const int x = kOwnPictureWindow.width / 2, y = kOwnPictureWindow.height / 2;
    ASSERT_TRUE(ColorNear(Shown(x, y), kGreen, 8));
    // Another of the four RGB32 codes.
    const int code = own.format == OwnFormat::OtherPixelFormat ? static_cast<int>(25 | kVpfBottomUp) : asked;
    GuardedFrame* picture = RedOverBlue(code, own.width, own.height);
    picture->m_bNoFormat = own.format == OwnFormat::None;
    HandBack(picture);
    Send(green(), true);
    if (own.Readable())
        ExpectRedOverBlue(kOwnPictureWindow);
    else
        EXPECT_TRUE(ColorNear(Shown(x, y), kGreen, 8)) << "the last picture";

    const ReopenSize& reopened = kReopenSizes[0];
    ASSERT_TRUE(Reopen(ReopenPath::OpenActive, reopened, kVpfRgb32));
    ASSERT_TRUE(RectIs(Picture(), {80, 0, 80 + reopened.width, reopened.height}));
    for (const auto& [name, reader] : Readers()) {
        SCOPED_TRACE(name);
        reader();
        if (own.Readable())
            ExpectRedOverBlue(reopened);
        else
            EXPECT_TRUE(ColorNear(Shown(reopened.width / 2, reopened.height / 2), 0x000000, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RgbViewOwnFormat,
                         ::testing::Combine(::testing::ValuesIn(kOwnPictures),
                                            ::testing::Values(OffscreenMemory::Video, OffscreenMemory::System)),
                         [](const ::testing::TestParamInfo<RgbOwnFormatCase>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == OffscreenMemory::Video ? "VideoMemory"
                                                                                       : "SystemMemory");
                         });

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
