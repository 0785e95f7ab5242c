// The RGB view on Wine's gdi renderer: a child host window and the
// offscreen surface in system memory, so the picture is held by reference
// (no scaling) or kept in heap memory (scaled).
#include "tests/win/rgbview/RgbViewFixture.h"

namespace {

class RgbViewChild : public RgbViewFixture
{
protected:
    // A 400 x 300 child window; a 400 x 300 picture is held by reference.
    void OpenChild(int pictureWidth, int pictureHeight, bool bottomUp)
    {
        MakeView({pictureWidth, pictureHeight, 4, 3}, bottomUp ? 0x8000001C : 28);
        ASSERT_TRUE(OpenOn(120, 120, 400, 300, kGreenBackground, TestWindow::Kind::Child));
        ASSERT_FALSE(GDIVideoTestAccess::VideoMemory(m_view));
    }
    CFrameImage* Image() const { return GDIVideoTestAccess::DisplayImage(m_view); }
};

TEST_F(RgbViewChild, AHeldPictureAndAScaledOneAreUpright)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        OpenChild(400, 300, bottomUp);
        Send(RgbFrame::TopRedBottomBlue(400, 300, bottomUp, Live()), true);
        Pump();
        ASSERT_NE(Image(), nullptr);
        EXPECT_TRUE(Image()->Sample()) << "held by reference";
        EXPECT_FALSE(Image()->RgbReady()) << "no pixel memory of its own";
        EXPECT_TRUE(ShowsUpright());

        // Smaller: the paint after the rebuild scales the sample into heap
        // memory, in the picture's own row order.
        Resize(320, 240);
        ASSERT_NE(Image(), nullptr);
        EXPECT_FALSE(Image()->Sample());
        EXPECT_FALSE(Image()->Surface());
        EXPECT_NE(CImageLock(Image(), DDLOCK_READONLY).Bits(), nullptr) << "heap memory";
        EXPECT_EQ(Image()->BottomUp(), bottomUp);
        EXPECT_TRUE(ShowsUpright());
        DeleteView();
        m_window.reset();
    }
}

TEST_F(RgbViewChild, AKeptReferenceIsShownAfterAResizeOfAStoppedView)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        OpenChild(400, 300, bottomUp);
        Send(RgbFrame::TopRedBottomBlue(400, 300, bottomUp, Live()), true);
        m_view->SendData(nullptr, true); // stopped: no current sample
        Resize(320, 240);
        EXPECT_TRUE(GDIVideoTestAccess::SourceHolds(m_view));
        EXPECT_TRUE(ShowsUpright()) << "the kept picture, not black";
        // A second rebuild restores from the same kept picture.
        Resize(360, 270);
        EXPECT_TRUE(ShowsUpright());
        DeleteView();
        m_window.reset();
    }
}

TEST_F(RgbViewChild, ARebuildRestoresTheNewestPictureNotAnOldReference)
{
    OpenChild(400, 300, true);
    Send(RgbFrame::Flat(400, 300, kRed, Live()), true);
    m_view->SendData(nullptr, true);
    Resize(360, 270); // keeps the red picture by reference
    ASSERT_TRUE(GDIVideoTestAccess::SourceImage(m_view));
    ASSERT_TRUE(GDIVideoTestAccess::SourceImage(m_view)->Sample());
    EXPECT_TRUE(ShowsFlat(kRed));

    Send(RgbFrame::Flat(400, 300, kBlue, Live()), true);
    m_view->SendData(nullptr, true);
    Resize(320, 240); // saves the blue picture at source size
    CFrameImage* saved = GDIVideoTestAccess::SourceImage(m_view);
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->Sample()) << "the saved planes replace the old reference";
    EXPECT_TRUE(ShowsFlat(kBlue));
}

TEST_F(RgbViewChild, AMissingPlaneIsBlackWhenHeldAndKeepsTheLastPictureOtherwise)
{
    struct Case
    {
        int width, height;
        uint32_t after;
    };
    for (const Case& c : {Case{400, 300, 0x000000}, Case{200, 150, kRed}}) {
        SCOPED_TRACE(c.width);
        OpenChild(c.width, c.height, false);
        Send(RgbFrame::Flat(c.width, c.height, kRed, Live()), true);
        Pump();
        EXPECT_TRUE(ShowsFlat(kRed));
        RgbFrame* empty = RgbFrame::Flat(c.width, c.height, kBlue, Live());
        empty->m_bNoPlane = true;
        Send(empty, true);
        Pump();
        EXPECT_TRUE(ShowsFlat(c.after));
        // Held: the empty reference is what the image holds now.
        EXPECT_EQ(GDIVideoTestAccess::DisplayHolds(m_view), c.width == 400);
        DeleteView();
        m_window.reset();
    }
}

} // namespace
