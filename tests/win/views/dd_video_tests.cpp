// The YUV view drawing into a top-level host window on Wine's default
// renderer: pixels are read back from the screen. On this renderer the
// window's own painting does not reach the screen once DirectDraw presents
// into it (the bars read black whatever the brush), so the bars are checked
// where it does: on the gdi renderer (dd_video_child_tests.cpp) and, for
// the video area, through the DirectDraw fill on close.
#include "tests/win/views/ViewFixture.h"

namespace {

constexpr Yuv kRed = {81, 90, 240};
constexpr Yuv kBlue = {41, 240, 110};
constexpr Yuv kGreen = {145, 54, 34};
constexpr COLORREF kRedBackground = 0x000000FF; // COLORREF order: red

// Changes the display's colour depth and puts the mode that was current
// back on every way out of the test, so later tests see the screen as it was.
class DisplayDepthChange
{
public:
    DisplayDepthChange()
    {
        m_original.dmSize = sizeof(m_original);
        m_bRead = EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &m_original) != FALSE;
    }
    ~DisplayDepthChange() { Restore(); }
    DisplayDepthChange(const DisplayDepthChange&) = delete;
    DisplayDepthChange& operator=(const DisplayDepthChange&) = delete;

    bool Read() const { return m_bRead; }
    DWORD OriginalDepth() const { return m_original.dmBitsPerPel; }
    LONG To(DWORD bitsPerPixel)
    {
        // The whole current mode with another depth: Wine refuses a mode
        // that names the depth alone.
        DEVMODEW mode = m_original;
        mode.dmFields |= DM_BITSPERPEL;
        mode.dmBitsPerPel = bitsPerPixel;
        m_bChanged = true;
        return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    }
    LONG Restore()
    {
        if (!m_bChanged)
            return DISP_CHANGE_SUCCESSFUL;
        m_bChanged = false;
        const LONG result = ChangeDisplaySettingsExW(nullptr, &m_original, nullptr, 0, nullptr);
        Pump();
        return result;
    }

private:
    DEVMODEW m_original = {};
    bool m_bRead = false;
    bool m_bChanged = false;
};

// A 400 x 240 window showing a 320 x 240 picture: 320 x 240 at (40, 0),
// bars 40 wide on both sides.
class DDVideoScreen : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeView({320, 240, 0, 0});
        ASSERT_TRUE(OpenOn(100, 100, 400, 240, kRedBackground));
    }
    ::testing::AssertionResult ShowsPicture(Yuv colour) const { return ColorNear(At(200, 120), Yuv601ToRgb(colour.y, colour.u, colour.v)); }
    // Under load Wine now and then drops the first present of a new
    // DirectDraw object on a window; a host repaints, and so does this (a
    // bounded number of times).
    ::testing::AssertionResult ShowsPictureOnRepaint(Yuv colour, int maxDiff = 3) const
    {
        ::testing::AssertionResult shown = ::testing::AssertionFailure();
        for (int paint = 0; paint < 10 && !shown; ++paint) {
            InvalidateRect(m_window->Handle(), nullptr, FALSE);
            Pump();
            shown = ColorNear(At(200, 120), Yuv601ToRgb(colour.y, colour.u, colour.v), maxDiff);
        }
        return shown;
    }
    // Nothing of the picture outside its place.
    ::testing::AssertionResult ShowsNoPictureIn(int x, int y, Yuv colour) const
    {
        if (ColorNear(At(x, y), Yuv601ToRgb(colour.y, colour.u, colour.v), 40))
            return ::testing::AssertionFailure() << "the picture reaches (" << x << ", " << y << ")";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DDVideoScreen, AFlatFrameShowsItsColourInTheLetterboxAndNowhereElse)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    Pump();
    EXPECT_TRUE(ShowsPicture(kGreen));
    // The picture's edges, just inside.
    const uint32_t green = Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v);
    EXPECT_TRUE(ColorNear(At(41, 1), green));
    EXPECT_TRUE(ColorNear(At(358, 238), green));
    // Just outside the picture.
    EXPECT_TRUE(ShowsNoPictureIn(38, 120, kGreen));
    EXPECT_TRUE(ShowsNoPictureIn(361, 120, kGreen));
}

TEST_F(DDVideoScreen, APreparedFrameShowsOnlyWhenRedrawn)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    Pump();
    // Preparing (load and conversion, no blit) runs at the caller's
    // priority and leaves it as it was; the RGB view differs on purpose.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    Send(GuardedFrame::Flat(320, 240, kBlue, Live()), false);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    Pump();
    EXPECT_TRUE(ShowsPicture(kGreen)) << "a prepared frame must not show before its time";
    EXPECT_TRUE(m_view->RedrawData(true));
    // The due-time present is one blit with no priority change.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    Pump();
    EXPECT_TRUE(ShowsPicture(kBlue));
    // A full redraw converts again and leaves the thread at normal.
    EXPECT_TRUE(m_view->RedrawData(false));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    Pump();
    EXPECT_TRUE(ShowsPicture(kBlue));
}

TEST_F(DDVideoScreen, ANullFrameKeepsThePictureAndLeavesNoCurrentSample)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    IUnknown* out = nullptr;
    m_view->ReceiveData(&out);
    ASSERT_NE(out, nullptr);
    out->Release();
    EXPECT_TRUE(m_view->SendData(nullptr, true));
    m_view->ReceiveData(&out);
    EXPECT_EQ(out, nullptr);
    InvalidateRect(m_window->Handle(), nullptr, FALSE);
    Pump();
    EXPECT_TRUE(ShowsPicture(kGreen));
}

TEST_F(DDVideoScreen, ATransformThatGivesNothingKeepsTheLastPicture)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    m_components->LastTransform()->m_bGiveNothing = true;
    Send(GuardedFrame::Flat(320, 240, kBlue, Live()), true);
    Pump();
    EXPECT_TRUE(ShowsPicture(kGreen));
}

TEST_F(DDVideoScreen, TwoHalvesLandOnTheirSidesAfterScaling)
{
    // A 160 x 120 picture scaled up to 320 x 240: left half red, right blue.
    DeleteView();
    MakeView({160, 120, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kRedBackground));
    Send(GuardedFrame::Yuv420(
             160, 120, [](int x, int) { return x < 80 ? kRed : kBlue; }, Live()),
         true);
    Pump();
    EXPECT_TRUE(ColorNear(At(40 + 60, 120), Yuv601ToRgb(kRed.y, kRed.u, kRed.v)));
    EXPECT_TRUE(ColorNear(At(40 + 260, 120), Yuv601ToRgb(kBlue.y, kBlue.u, kBlue.v)));
}

TEST_F(DDVideoScreen, OddSizedFramesReadExactlyTheirPlanes)
{
    // 175 x 143 with planes that end at a no-access page: chroma is read as
    // 87 x 71 and nothing past it.
    DeleteView();
    MakeView({175, 143, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kRedBackground));
    const RECT pic = DDVideoTestAccess::Picture(m_view);
    EXPECT_EQ(pic.right - pic.left, 288); // 240 * 175 / 143 = 293.7 -> 293 -> 288
    Send(GuardedFrame::Flat(175, 143, kGreen, Live()), true);
    Pump();
    EXPECT_TRUE(ShowsPicture(kGreen));
    EXPECT_TRUE(DDVideoTestAccess::DisplayHolds(m_view));
}

TEST_F(DDVideoScreen, AFrameTooSmallForItsChromaShowsNoMixedPicture)
{
    DeleteView();
    MakeView({3, 3, 4, 3});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kRedBackground));
    Send(GuardedFrame::Flat(3, 3, kGreen, Live()), true);
    Pump();
    // Luma scaled, chroma (1 x 1) could not: the picture is black, not
    // green luma over the cleared grey chroma, and is not kept as held.
    EXPECT_FALSE(DDVideoTestAccess::DisplayHolds(m_view));
    EXPECT_TRUE(ColorNear(At(200, 120), 0x000000));
}

TEST_F(DDVideoScreen, AResizeCarriesThePictureOverAndReusesTheSavedCopy)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    m_view->SendData(nullptr, true); // no current sample from now on
    SetWindowPos(m_window->Handle(), nullptr, 0, 0, 240, 300, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // 240 x 300: the picture is 240 x 180, rounded to 240 x 176, at (0, 62).
    const RECT pic = DDVideoTestAccess::Picture(m_view);
    EXPECT_EQ(pic.left, 0);
    EXPECT_EQ(pic.top, 62);
    EXPECT_EQ(pic.right, 240);
    EXPECT_EQ(pic.bottom, 238);
    EXPECT_TRUE(ColorNear(At(120, 150), Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v)));
    EXPECT_TRUE(ShowsNoPictureIn(120, 20, kGreen));
    CFrameImage* saved = DDVideoTestAccess::SourceImage(m_view);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(DDVideoTestAccess::SourceHolds(m_view));

    SetWindowPos(m_window->Handle(), nullptr, 0, 0, 400, 240, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(DDVideoTestAccess::SourceImage(m_view), saved) << "the second rebuild must reuse the saved copy";
    EXPECT_TRUE(ShowsPicture(kGreen));
}

TEST_F(DDVideoScreen, WithACurrentSampleEachRebuildPaintsItAgain)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    SetWindowPos(m_window->Handle(), nullptr, 0, 0, 240, 300, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // The paint after the rebuild loaded the sample: the copy no longer
    // holds the current picture and the next rebuild saves anew.
    EXPECT_FALSE(DDVideoTestAccess::SourceHolds(m_view));
    EXPECT_TRUE(DDVideoTestAccess::DisplayHolds(m_view));
    EXPECT_TRUE(ColorNear(At(120, 150), Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v)));
    SetWindowPos(m_window->Handle(), nullptr, 0, 0, 400, 240, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_TRUE(ShowsPicture(kGreen));
}

TEST_F(DDVideoScreen, CloseKeepingTheSampleThenOpenShowsItAgain)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    Pump();
    EXPECT_TRUE(m_view->Close(TRUE));
    Pump();
    // Closing fills the video area with the background.
    EXPECT_TRUE(ColorNear(At(200, 120), 0xFF0000, 0));
    EXPECT_FALSE(m_view->SendData(nullptr, true));
    ASSERT_TRUE(m_view->Open());
    EXPECT_TRUE(ShowsPictureOnRepaint(kGreen));

    EXPECT_TRUE(m_view->Close(FALSE));
    IUnknown* out = nullptr;
    m_view->ReceiveData(&out);
    EXPECT_EQ(out, nullptr);
}

TEST_F(DDVideoScreen, AWindowMovedPartlyOffTheScreenShowsItsVisiblePart)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    // Left edge 100 pixels off the screen: the moved window is repainted
    // (no rebuild) and the blit is cut to the screen.
    SetWindowPos(m_window->Handle(), nullptr, -100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    ASSERT_EQ(m_window->ToScreen(0, 0).x, -100);
    EXPECT_TRUE(ShowsPicture(kGreen));
    EXPECT_TRUE(ColorNear(At(150, 120), Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v)));
    // Nothing on this renderer draws the bars, so what the screen showed
    // there before the move can stay; the next frame must not reach them.
    Send(GuardedFrame::Flat(320, 240, kBlue, Live()), true);
    Pump();
    EXPECT_TRUE(ColorNear(At(150, 120), Yuv601ToRgb(kBlue.y, kBlue.u, kBlue.v)));
    EXPECT_TRUE(ShowsNoPictureIn(380, 120, kBlue));
}

TEST_F(DDVideoScreen, ADepthChangeRebuildsAndKeepsThePicture)
{
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    Pump();
    m_view->SendData(nullptr, true); // no current sample: only the carried-over copy can show it again
    ASSERT_TRUE(ShowsPictureOnRepaint(kGreen));
    ASSERT_EQ(DDVideoTestAccess::SourceImage(m_view), nullptr);

    DisplayDepthChange depth;
    ASSERT_TRUE(depth.Read());
    const DWORD other = depth.OriginalDepth() == 16 ? 32 : 16;
    const LONG changed = depth.To(other);
    if (changed != DISP_CHANGE_SUCCESSFUL)
        GTEST_SKIP() << "Wine refused the depth change to " << other << " bits (" << changed << ")";
    Pump();
    if (m_window->DisplayChanges() == 0)
        GTEST_SKIP() << "the depth changed but Wine sent no WM_DISPLAYCHANGE";
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), static_cast<int>(other));
    ReleaseDC(nullptr, screen);

    // The rebuild fills the old picture area with the background (red) and
    // saves the picture at source size; only that copy can show green
    // again. At 16 bits a channel keeps 5 or 6 of its bits.
    EXPECT_NE(DDVideoTestAccess::SourceImage(m_view), nullptr);
    EXPECT_TRUE(DDVideoTestAccess::SourceHolds(m_view));
    EXPECT_TRUE(DDVideoTestAccess::DisplayHolds(m_view));
    const int slack = other == 16 ? 10 : 3;
    EXPECT_TRUE(ShowsPictureOnRepaint(kGreen, slack));
    EXPECT_TRUE(ColorNear(At(41, 1), Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v), slack));
    CFrameImage* saved = DDVideoTestAccess::SourceImage(m_view);

    // Back to the original depth: rebuilt again from the same saved copy.
    const int notices = m_window->DisplayChanges();
    ASSERT_EQ(depth.Restore(), DISP_CHANGE_SUCCESSFUL);
    EXPECT_GT(m_window->DisplayChanges(), notices);
    EXPECT_EQ(DDVideoTestAccess::SourceImage(m_view), saved);
    EXPECT_TRUE(ShowsPictureOnRepaint(kGreen));
    EXPECT_TRUE(m_view->SendData(nullptr, true)) << "the view is active after both rebuilds";
}

} // namespace
