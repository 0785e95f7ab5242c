// The RGB view on Wine's default renderer: top-level host windows, the
// offscreen surface in video memory and the picture staged in a
// system-memory image surface. Pixels are read back from the screen.
#include "tests/win/rgbview/RgbViewFixture.h"

#include <cstdlib>

namespace {

using RgbViewScreen = RgbViewFixture;

// Codes 25 to 28 are kept as asked, with or without the top bit, and only their top-bit forms
// report bottom-up. Every other code in the table, including 0, the top bit alone and all bits but
// the top, is replaced by 28 with the top bit set and reads as bottom-up.
TEST_F(RgbViewScreen, OpenKeepsTheRgbCodesAndAsksForBottomUpRgb32Otherwise)
{
    struct Case
    {
        int code;
        int asked;
        bool bottomUp;
    };
    const int bu = static_cast<int>(0x80000000u);
    const Case cases[] = {{25, 25, false},           {26, 26, false},           {27, 27, false},
                          {28, 28, false},           {25 | bu, 25 | bu, true},  {26 | bu, 26 | bu, true},
                          {27 | bu, 27 | bu, true},  {28 | bu, 28 | bu, true},  {0, 28 | bu, true},
                          {bu, 28 | bu, true},       {24, 28 | bu, true},       {29, 28 | bu, true},
                          {1, 28 | bu, true},        {-1 & ~bu, 28 | bu, true}};
    // One window serves every case, and each case makes, opens and deletes its own view on it.
    m_window = std::make_unique<TestWindow>(100, 100, 320, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MakeView({320, 240, 0, 0}, c.code);
        m_view->SetWindowHandle(m_window->Handle());
        ASSERT_TRUE(m_view->Open());
        EXPECT_EQ(GDIVideoTestAccess::OutputPixelFormat(m_view), c.asked);
        EXPECT_EQ(GDIVideoTestAccess::BottomUp(m_view), c.bottomUp);
        // The transform was told the format the view works in.
        ASSERT_NE(m_components->LastTransform(), nullptr);
        EXPECT_EQ(m_components->LastTransform()->m_commands, std::vector<int>{16});
        DeleteView();
    }
}

// Worked case: a 645 x 500 window at 16:9 gives 645 * 9 / 16 = 362.81 rows. The expected picture
// spans 362 rows, from 69 to 431, so the fraction is dropped rather than rounded to 363, and the
// 138 spare rows are split with 69 above.
TEST_F(RgbViewScreen, TheLetterboxIsNotRounded)
{
    struct Case
    {
        int width, height, aspectX, aspectY;
        RECT picture;
    };
    // With 352:288 on 1280 x 720 the height limits the picture to 720 * 352 / 288 = 880 columns,
    // centred from 200 to 1080.
    const Case cases[] = {
        {800, 600, 16, 9, {0, 75, 800, 524}},
        {1280, 720, 352, 288, {200, 0, 1080, 720}},
        {645, 500, 16, 9, {0, 69, 645, 431}},
        {400, 240, 0, 9, {40, 0, 360, 240}}, // no aspect: the picture's own 320:240
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        MakeView({320, 240, c.aspectX, c.aspectY});
        ASSERT_TRUE(OpenOn(0, 0, c.width, c.height, kGreenBackground));
        const RECT pic = Picture();
        EXPECT_EQ(pic.left, c.picture.left);
        EXPECT_EQ(pic.top, c.picture.top);
        EXPECT_EQ(pic.right, c.picture.right);
        EXPECT_EQ(pic.bottom, c.picture.bottom);
        DeleteView();
        m_window.reset();
    }
}

TEST_F(RgbViewScreen, AWindowWithNoHeightCannotOpen)
{
    MakeView({320, 240, 0, 0});
    // A zero-height window makes Open fail, and after that both sending and redrawing report
    // failure.
    EXPECT_FALSE(OpenOn(100, 100, 320, 0, kGreenBackground));
    EXPECT_FALSE(m_view->SendData(nullptr, true));
    EXPECT_FALSE(m_view->RedrawData(false));
}

TEST_F(RgbViewScreen, PicturesAreUprightAfterLoadingAndAfterARebuild)
{
    // Equal sizes (copied) and half sizes (scaled), in either row order,
    // staged through a top-down image surface.
    for (int size : {320, 160})
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (bottomUp ? " bottom-up" : " top-down"));
            // 0x8000001C is 28 with the top bit set, the bottom-up form from the first test.
            // Heights are size * 3 / 4, so 240 or 120 rows, and at 4:3 a 400 x 240 window gets a
            // 320 x 240 picture.
            MakeView({size, size * 3 / 4, 4, 3}, bottomUp ? 0x8000001C : 28);
            ASSERT_TRUE(OpenOn(100, 100, 400, 240, kGreenBackground));
            ASSERT_TRUE(GDIVideoTestAccess::VideoMemory(m_view));
            Send(RgbFrame::TopRedBottomBlue(size, size * 3 / 4, bottomUp, Live()), true);
            Pump();
            EXPECT_TRUE(ShowsUpright());
            CFrameImage* image = GDIVideoTestAccess::DisplayImage(m_view);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(image->Surface());
            EXPECT_FALSE(image->BottomUp()) << "an image surface is top-down";

            // With no current sample the rebuild carries the picture over.
            m_view->SendData(nullptr, true);
            // Resizing to 480 x 300 rebuilds the view. At 4:3 the height limits the picture to 300
            // * 4 / 3 = 400 columns.
            Resize(480, 300);
            EXPECT_EQ(Picture().right - Picture().left, 400);
            EXPECT_TRUE(GDIVideoTestAccess::SourceHolds(m_view));
            EXPECT_TRUE(ShowsUpright());
            DeleteView();
            m_window.reset();
        }
}

TEST_F(RgbViewScreen, AFrameOfANewSizeReopensWithANewLetterbox)
{
    MakeView({320, 240, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kGreenBackground));
    EXPECT_EQ(Picture().left, 40);
    Send(RgbFrame::TopRedBottomBlue(160, 90, true, Live()), true);
    Pump();
    // The frame's own format: 160 x 90 without aspect, so 400 x 225.
    const RECT pic = Picture();
    EXPECT_EQ(pic.left, 0);
    // 400 * 90 / 160 = 225 rows leave 15 spare, split with 7 above so the half row is dropped, and
    // the picture ends at 7 + 225 = 232.
    EXPECT_EQ(pic.top, 7);
    EXPECT_EQ(pic.right, 400);
    EXPECT_EQ(pic.bottom, 232);
    EXPECT_TRUE(ShowsUpright());
    EXPECT_EQ(m_components->LastTransform()->m_commands, (std::vector<int>{16, 16, 201}));
}

TEST_F(RgbViewScreen, APreparedFrameShowsOnlyWhenRedrawn)
{
    MakeView({320, 240, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kGreenBackground));
    Send(RgbFrame::Flat(320, 240, kRed, Live()), true);
    Pump();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    // Sending with false only prepares the frame and does not present it.
    Send(RgbFrame::Flat(320, 240, kBlue, Live()), false);
    // Preparing runs time-critical too, and leaves the thread at normal.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    Pump();
    EXPECT_TRUE(ShowsFlat(kRed)) << "a prepared frame must not show before its time";
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    // RedrawData(true) shows the prepared frame and, unlike preparing, leaves the caller's lowered
    // priority as it was.
    EXPECT_TRUE(m_view->RedrawData(true));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    Pump();
    EXPECT_TRUE(ShowsFlat(kBlue));
}

TEST_F(RgbViewScreen, ARedrawShowsTheLoadedPictureAndAPaintLoadsTheSampleAgain)
{
    MakeView({320, 240, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kGreenBackground));
    RgbFrame* frame = RgbFrame::Flat(320, 240, kRed, Live());
    // The test keeps its pointer to frame so it can refill the pixels of the view's current
    // sample, and releases it at the end.
    m_view->SendData(static_cast<IVideoSample*>(frame), true);
    frame->Fill(kBlue); // the current sample's memory changes under the view
    // RedrawData(false) presents what was loaded earlier, so the screen stays red even though the
    // sample now holds blue.
    EXPECT_TRUE(m_view->RedrawData(false));
    Pump();
    EXPECT_TRUE(ShowsFlat(kRed)) << "a redraw must not load the sample again";
    m_view->OnPaint();
    Pump();
    EXPECT_TRUE(ShowsFlat(kBlue)) << "a paint loads the sample again";
    frame->Release();
}

TEST_F(RgbViewScreen, ANullFrameEmptiesTheSampleAndPresentsThePictureAgain)
{
    MakeView({320, 240, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kGreenBackground));
    Send(RgbFrame::TopRedBottomBlue(320, 240, true, Live()), true);
    // Something else paints over the picture.
    HDC dc = GetDC(m_window->Handle());
    RECT all = {0, 0, 400, 240};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(m_window->Handle(), dc);
    // While the view is open, sending no frame still succeeds and repaints the loaded picture over
    // the white.
    EXPECT_TRUE(m_view->SendData(nullptr, true));
    Pump();
    EXPECT_TRUE(ShowsUpright());
    IUnknown* out = nullptr;
    // The null send also emptied the current sample, so ReceiveData gives null.
    m_view->ReceiveData(&out);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RgbViewScreen, CloseLeavesThePictureOnTheScreen)
{
    MakeView({320, 240, 0, 0});
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, kGreenBackground));
    Send(RgbFrame::Flat(320, 240, kRed, Live()), true);
    Pump();
    EXPECT_TRUE(m_view->Close(TRUE));
    Pump();
    // The last picture stays on the screen after Close(TRUE).
    EXPECT_TRUE(ColorNear(At(200, 120), kRed));
    IUnknown* out = nullptr;
    m_view->ReceiveData(&out);
    ASSERT_NE(out, nullptr) << "Close(TRUE) keeps the sample";
    out->Release();
    // Once the view is closed, even a null send fails.
    EXPECT_FALSE(m_view->SendData(nullptr, true));
    // A paint of the closed view only fills the background.
    InvalidateRect(m_window->Handle(), nullptr, FALSE);
    Pump();
    EXPECT_TRUE(ColorNear(At(200, 120), kGreen, 0));
    EXPECT_TRUE(m_view->Close(FALSE));
    // Unlike Close(TRUE), Close(FALSE) drops the sample.
    m_view->ReceiveData(&out);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RgbViewScreen, TheRebuildClearsTheOldAreaInTheBackgroundColour)
{
    MakeView({320, 240, 0, 0});
    // 0x000000FF is red in COLORREF's byte order, where the low byte holds red.
    ASSERT_TRUE(OpenOn(100, 100, 400, 240, 0x000000FF));
    Send(RgbFrame::Flat(320, 240, kGreen, Live()), true);
    Pump();
    // A 240 x 240 window: the picture becomes 240 x 180 at (0, 30), and the
    // paint that follows refills the bars.
    Resize(240, 240);
    // Row 10 lies in the top bar, above the picture's first row at 30, so it must show the
    // background.
    EXPECT_TRUE(ColorNear(At(120, 10), 0xFF0000, 0));
    EXPECT_TRUE(ColorNear(At(120, 120), kGreen));
}

TEST_F(RgbViewScreen, AnOddDisplaySizeIsSavedFromThePicturesOwnEdge)
{
    // 401 x 301: the conversion covers 400 x 300 and the last column and
    // row must take the picture's edge, not whatever the memory held.
    MakeView({320, 240, 401, 301});
    // The aspect 401:301 equals the window's, so the picture fills all 401 x 301 pixels.
    ASSERT_TRUE(OpenOn(100, 100, 401, 301, kGreenBackground));
    ASSERT_EQ(Picture().right - Picture().left, 401);
    ASSERT_EQ(Picture().bottom - Picture().top, 301);
    Send(RgbFrame::Flat(320, 240, kRed, Live()), true);
    // The null send leaves no current sample, so the rebuild at 400 x 300 must carry the picture
    // over through the saved source image checked below.
    m_view->SendData(nullptr, true);
    Resize(400, 300);
    CFrameImage* saved = GDIVideoTestAccess::SourceImage(m_view);
    ASSERT_NE(saved, nullptr);
    const YuvPlanes planes = saved->Planes();
    ASSERT_NE(planes.plane[0], nullptr);
    const int y = planes.plane[0][0];
    EXPECT_NEAR(y, 82, 2) << "red's luma";
    int worst = 0;
    // Every luma sample of the 320 x 240 picture, stepped by the plane's pitch, may differ from
    // the first by at most 1, so a column or row filled from leftover memory would show up.
    for (int row = 0; row < 240; ++row)
        for (int col = 0; col < 320; ++col)
            worst = std::max(worst, std::abs(planes.plane[0][row * planes.pitch[0] + col] - y));
    EXPECT_LE(worst, 1) << "the saved picture's edge differs from its middle";
    EXPECT_TRUE(ShowsFlat(kRed));
}

} // namespace
