// The YUV view over DirectDraw stand-ins: the paths Wine never takes (lost
// surfaces, locks that fail or give no pointer) and reference counting.
#include "tests/win/views/ViewFixture.h"

namespace {

class DDVideoFakes : public FakeDirectDrawFixture<ViewFixture>
{
protected:
    void SetUp() override
    {
        FakeDirectDrawFixture::SetUp();
        MakeView({320, 240, 0, 0});
        m_window = std::make_unique<TestWindow>(100, 100, 320, 240);
        m_view->SetWindowHandle(m_window->Handle());
    }
};

TEST_F(DDVideoFakes, ALostOffscreenSurfaceIsRestoredOnceAndThePictureShown)
{
    ASSERT_TRUE(m_view->Open());
    FakeSurface* offscreen = m_pDirectDraw->Offscreen();
    FakeSurface* primary = m_pDirectDraw->Primary();
    ASSERT_NE(offscreen, nullptr);
    offscreen->m_nLocks = 0;
    offscreen->m_lockScript = {LockAnswer::Fails, LockAnswer::Good};
    offscreen->m_bLost = true;
    primary->m_bLost = true;
    const int blits = primary->m_nBlts;
    Send(GuardedFrame::Flat(320, 240, {145, 54, 34}, Live()), true);
    EXPECT_EQ(offscreen->m_nRestores, 1);
    EXPECT_EQ(primary->m_nRestores, 1);
    EXPECT_EQ(offscreen->m_nLocks, 2);
    EXPECT_EQ(primary->m_nBlts, blits + 1);
    EXPECT_FALSE(offscreen->Untouched());
}

// The playback thread prepares a frame ahead of its time and presents it
// at its due time with one blit: the window may have moved in between.
TEST_F(DDVideoFakes, ADueTimePresentBlitsWhereTheFrameWasPrepared)
{
    ASSERT_TRUE(m_view->Open());
    FakeSurface* primary = m_pDirectDraw->Primary();
    Send(GuardedFrame::Flat(320, 240, {145, 54, 34}, Live()), false);
    const int blits = primary->m_nBlts;
    SetWindowPos(m_window->Handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(m_view->RedrawData(true));
    EXPECT_EQ(primary->m_nBlts, blits + 1);
    EXPECT_TRUE(RectIs(primary->m_rcLastBlt, {100, 100, 420, 340}));
    // A full redraw converts again for the window where it is now.
    EXPECT_TRUE(m_view->RedrawData(false));
    EXPECT_TRUE(RectIs(primary->m_rcLastBlt, {300, 200, 620, 440}));
}

TEST_F(DDVideoFakes, ALockThatFailsOrGivesNoPointerLeavesScreenAndMemoryAlone)
{
    const std::vector<LockAnswer> scripts[] = {{LockAnswer::Fails}, {LockAnswer::NullPointer},
                                               {LockAnswer::Fails, LockAnswer::NullPointer},
                                               {LockAnswer::NullPointer, LockAnswer::NullPointer}};
    for (const auto& script : scripts) {
        ASSERT_TRUE(m_view->Open());
        const auto& made = m_pDirectDraw->m_surfaces;
        FakeSurface* primary = made[made.size() - 2];
        FakeSurface* offscreen = made.back();
        offscreen->m_lockScript = script;
        offscreen->m_nLocks = 0;
        offscreen->m_nUnlocks = 0;
        offscreen->m_bLost = true; // so the restore path runs too
        Send(GuardedFrame::Flat(320, 240, {145, 54, 34}, Live()), true);
        m_view->RedrawData(false);
        m_view->OnPaint();
        // Closing fills the video area: the same lock, the same refusal.
        m_view->Close(TRUE);
        EXPECT_EQ(primary->m_nBlts, 0) << "nothing may be blitted";
        EXPECT_TRUE(offscreen->Untouched()) << "nothing may be written";
        int took = 0;
        for (int i = 0; i < offscreen->m_nLocks; ++i)
            took += script[std::min<size_t>(i, script.size() - 1)] == LockAnswer::NullPointer;
        EXPECT_EQ(offscreen->m_nUnlocks, took) << "a lock that took is undone, no other";
    }
}

TEST_F(DDVideoFakes, AnOffscreenSurfaceThatCannotBeLockedFailsTheBuild)
{
    for (LockAnswer answer : {LockAnswer::Fails, LockAnswer::NullPointer}) {
        m_pDirectDraw->m_offscreenLockScript = {answer};
        EXPECT_FALSE(m_view->Open());
        EXPECT_FALSE(m_view->SendData(nullptr, true));
    }
}

TEST_F(DDVideoFakes, EveryReferenceIsReleasedAfterAFullRound)
{
    ASSERT_TRUE(m_view->Open());
    Send(GuardedFrame::Flat(320, 240, {145, 54, 34}, Live()), true);
    Send(GuardedFrame::Flat(320, 240, {81, 90, 240}, Live()), false);
    m_view->RedrawData(true);
    m_view->OnSize();
    m_view->OnDisplayChange();
    m_view->OnPaint();
    EXPECT_TRUE(m_view->Open());
    // Surfaces replaced along the way hold only the test's reference.
    const size_t live = m_pDirectDraw->m_surfaces.size();
    for (size_t i = 0; i + 2 < live; ++i)
        EXPECT_EQ(m_pDirectDraw->m_surfaces[i]->RefCount(), 1u) << "surface " << i;
    // The primary keeps the clipper the view made; the view keeps none.
    ASSERT_NE(m_pDirectDraw->Primary()->m_pClipper, nullptr);
}

TEST_F(DDVideoFakes, ARebuildThatFailsLeavesTheViewClosedUntilTheNextOpen)
{
    ASSERT_TRUE(m_view->Open());
    Send(GuardedFrame::Flat(320, 240, {145, 54, 34}, Live()), true);
    // The new offscreen surface will not lock: the rebuild fails.
    m_pDirectDraw->m_offscreenLockScript = {LockAnswer::Fails};
    m_view->OnDisplayChange();
    EXPECT_TRUE(DDVideoTestAccess::SourceHolds(m_view)) << "the carried picture stays with the view";
    const size_t made = m_pDirectDraw->m_surfaces.size();
    EXPECT_FALSE(m_view->SendData(nullptr, true));
    EXPECT_FALSE(m_view->RedrawData(false));
    // Closed: further changes only paint, they build nothing.
    m_view->OnDisplayChange();
    m_view->OnSize();
    EXPECT_EQ(m_pDirectDraw->m_surfaces.size(), made);

    m_pDirectDraw->m_offscreenLockScript = {LockAnswer::Good};
    ASSERT_TRUE(m_view->Open());
    const auto& surfaces = m_pDirectDraw->m_surfaces;
    FakeSurface* primary = surfaces[surfaces.size() - 2];
    FakeSurface* offscreen = surfaces.back();
    // The current sample survived the failed rebuild: the next paint
    // converts it into the new surface and presents it.
    m_view->OnPaint();
    EXPECT_EQ(primary->m_nBlts, 1);
    EXPECT_TRUE(ColorNear(offscreen->Pixel(160, 120), Yuv601ToRgb(145, 54, 34)));
}

using DDVideoKeptCase = std::tuple<ReopenPath, ReopenSize>;

class DDVideoKept : public KeptPictureFixture<ViewFixture>
{
protected:
    static constexpr Yuv kTop = {81, 90, 240};     // red
    static constexpr Yuv kBottom = {41, 240, 110}; // blue
    static constexpr Yuv kGreen = {145, 54, 34};

    // Red over the top half, blue below.
    GuardedFrame* RedOverBlue(int width, int height) const
    {
        return GuardedFrame::Yuv420(
            width, height, [height](int, int y) { return y < height / 2 ? kTop : kBottom; }, Live());
    }
    void SendKeptPicture() { Send(RedOverBlue(kKeptWidth, kKeptHeight), true); }
    // The pixel that the view converted for (x, y) of the picture area.
    uint32_t Shown(int x, int y) const
    {
        return static_cast<FakeSurface*>(DDVideoTestAccess::Offscreen(m_view))->Pixel(x, y);
    }
    // A picture area of that size shows red over blue.
    void ExpectRedOverBlue(const ReopenSize& area) const
    {
        EXPECT_TRUE(ColorNear(Shown(area.width / 2, area.height / 4), Yuv601ToRgb(kTop.y, kTop.u, kTop.v))) << "top";
        EXPECT_TRUE(ColorNear(Shown(area.width / 2, area.height * 3 / 4), Yuv601ToRgb(kBottom.y, kBottom.u, kBottom.v)))
            << "bottom";
    }
    // What reads the kept picture again after a re-open, each in turn.
    std::vector<std::pair<const char*, std::function<void()>>> Readers()
    {
        return {{"OnPaint", [this] { m_view->OnPaint(); }}, {"OnSize", [this] { m_view->OnSize(); }}};
    }
};

class DDVideoKeptPicture : public DDVideoKept, public ::testing::WithParamInterface<DDVideoKeptCase>
{};

TEST_P(DDVideoKeptPicture, IsReadAtItsOwnSizeAndShownScaledToThePictureArea)
{
    const auto& [path, size] = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenForKeptPicture(size));
    SendKeptPicture();
    ASSERT_TRUE(Reopen(path, size, kVpfYuv420));
    ASSERT_TRUE(RectIs(DDVideoTestAccess::Picture(m_view), {0, 0, size.width, size.height}));
    for (const auto& [name, reader] : Readers()) {
        SCOPED_TRACE(name);
        reader();
        ExpectRedOverBlue(size);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DDVideoKeptPicture,
                         ::testing::Combine(::testing::Values(ReopenPath::OpenActive, ReopenPath::ReplaceWindow),
                                            ::testing::ValuesIn(kReopenSizes)),
                         [](const ::testing::TestParamInfo<DDVideoKeptCase>& info) {
                             std::ostringstream name;
                             PrintTo(std::get<0>(info.param), &name);
                             name << std::get<1>(info.param).name;
                             return name.str();
                         });

// U rows one byte shorter than the chroma width: reading the plane at its
// size would run past it, so the picture is not drawn, neither when it
// comes nor when it is kept across a re-open.
TEST_F(DDVideoKept, APictureWithShortChromaRowsShowsBlack)
{
    const ReopenSize taller = kReopenSizes[0];
    ASSERT_NO_FATAL_FAILURE(OpenForKeptPicture(taller));
    Send(GuardedFrame::Create(kVpfYuv420, kKeptWidth, kKeptHeight, Live(), -1), true);
    const RECT pic = DDVideoTestAccess::Picture(m_view);
    EXPECT_TRUE(ColorNear(Shown((pic.right - pic.left) / 2, (pic.bottom - pic.top) / 2), 0x000000));
    ASSERT_TRUE(Reopen(ReopenPath::OpenActive, taller, kVpfYuv420));
    m_view->OnPaint();
    EXPECT_TRUE(ColorNear(Shown(taller.width / 2, taller.height / 2), 0x000000));
}

class DDVideoOwnFormat : public DDVideoKept, public ::testing::WithParamInterface<OwnPicture>
{};

// The transform hands back a picture whose own format is not the one the
// view asked for: when it comes and when kept across a re-open, it is read
// at its own size, scaled to the picture area the view has then, or not at
// all (black) in another pixel format or without a format.
TEST_P(DDVideoOwnFormat, IsReadOnlyWithinItsOwnFormat)
{
    const OwnPicture& own = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenForKeptPicture(kOwnPictureWindow));
    Send(GuardedFrame::Flat(kKeptWidth, kKeptHeight, kGreen, Live()), true);
    ASSERT_TRUE(ColorNear(Shown(kOwnPictureWindow.width / 2, kOwnPictureWindow.height / 2),
                          Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v)));
    GuardedFrame* picture = own.format == OwnFormat::OtherPixelFormat
                                ? GuardedFrame::Rgb32(
                                      kVpfRgb32, own.width, own.height, [](int, int) { return 0xFF0000u; }, Live())
                                : RedOverBlue(own.width, own.height);
    picture->m_bNoFormat = own.format == OwnFormat::None;
    HandBack(picture);
    Send(GuardedFrame::Flat(kKeptWidth, kKeptHeight, kGreen, Live()), true);
    auto expectShown = [&](const ReopenSize& area) {
        if (own.Readable())
            ExpectRedOverBlue(area);
        else
            EXPECT_TRUE(ColorNear(Shown(area.width / 2, area.height / 2), 0x000000));
    };
    expectShown(kOwnPictureWindow);

    const ReopenSize& reopened = kReopenSizes[0];
    ASSERT_TRUE(Reopen(ReopenPath::OpenActive, reopened, kVpfYuv420));
    ASSERT_TRUE(RectIs(DDVideoTestAccess::Picture(m_view), {80, 0, 80 + reopened.width, reopened.height}));
    for (const auto& [name, reader] : Readers()) {
        SCOPED_TRACE(name);
        reader();
        expectShown(reopened);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DDVideoOwnFormat, ::testing::ValuesIn(kOwnPictures),
                         [](const ::testing::TestParamInfo<OwnPicture>& info) { return info.param.name; });

using DDVideoRefusedOutput = RefusedOutputFixture<ViewFixture>;

TEST_P(DDVideoRefusedOutput, LeavesTheViewClosedAndReadsNothingOutsideThePicture) { ExpectCleanFailure(kVpfYuv420); }

INSTANTIATE_TEST_SUITE_P(Table, DDVideoRefusedOutput,
                         ::testing::Combine(::testing::Values(RefusalPath::Open),
                                            ::testing::Values(Refusal::OutputFormat),
                                            ::testing::ValuesIn(kRefusedSizes)),
                         RefusalCaseName);

} // namespace
