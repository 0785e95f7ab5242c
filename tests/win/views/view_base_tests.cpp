/*
 * Tests view behaviour that needs no drawing: what a view that is not open refuses, how its video
 * format is kept or replaced, when its background brush is made again, and what Open needs from
 * the transform, the window and the format. Each test builds its view through ViewFixture, and
 * later ones delete it and make a new one.
 */
#include "tests/win/views/ViewFixture.h"

namespace {

using ViewBase = ViewFixture;

TEST_F(ViewBase, AFreshViewIsClosedAndHasItsEmptyFormat)
{
    MakeView();
    EXPECT_FALSE(m_view->IsValid());
    EXPECT_FALSE(m_view->Open());
    GuardedFrame* frame = GuardedFrame::Flat(320, 240, {81, 90, 240}, Live());
    EXPECT_FALSE(m_view->SendData(static_cast<IVideoSample*>(frame), true));
    frame->Release();
    EXPECT_FALSE(m_view->RedrawData(true));
    EXPECT_FALSE(m_view->RedrawData(false));
    // The non-null start value shows that ReceiveData writes null. It returns 1 when there is no
    // sample, and also when the out pointer is null.
    IUnknown* out = reinterpret_cast<IUnknown*>(0xdeadbeef);
    EXPECT_EQ(m_view->ReceiveData(&out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_view->ReceiveData(nullptr), 1);
    EXPECT_EQ(m_view->GetWindowHandle(), nullptr);

    // Asking twice must give the same object, and that object answers IVideoFormat.
    const zav::CComPtr<IUnknown> first = m_view->GetVideoFormat();
    const zav::CComPtr<IUnknown> second = m_view->GetVideoFormat();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    zav::CComPtr<IVideoFormat> format;
    format.QueryFrom(first, IID_IVideoFormat);
    EXPECT_TRUE(format);

    // Closing a view never opened clears nothing and leaves the priority.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(m_view->Close(FALSE), TRUE);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    // Set back so that later tests on this thread start at normal priority.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST_F(ViewBase, SetVideoFormatKeepsTheOldOneForNullOrANonFormat)
{
    MakeView();
    const zav::CComPtr<IUnknown> original = m_view->GetVideoFormat();
    // A format with empty values, used to show that an actual format does replace the old one.
    auto* plain = FakeVideoFormat::Create({}, Live());
    zav::CComPtr<IUnknown> notAFormat;
    {
        // An object that answers IUnknown only.
        struct Plain : FakeUnknown<IUnknown>
        {
            explicit Plain(std::shared_ptr<FakeLiveCount> live) : FakeUnknown(IID_IUnknown, std::move(live)) {}
        };
        notAFormat.Attach(new Plain(Live()));
    }
    // Neither null nor an object without IVideoFormat may change the format.
    m_view->SetVideoFormat(nullptr);
    m_view->SetVideoFormat(notAFormat);
    EXPECT_EQ(m_view->GetVideoFormat(), original);

    m_view->SetVideoFormat(static_cast<IVideoFormat*>(plain));
    EXPECT_EQ(m_view->GetVideoFormat(), static_cast<IUnknown*>(static_cast<IVideoFormat*>(plain)));
    // The test gives up its own reference once the view has been given the format.
    plain->Release();
}

TEST_F(ViewBase, TheSameBackgroundKeepsItsBrush)
{
    MakeView();
    const HBRUSH black = DDVideoTestAccess::Brush(m_view);
    // The default background is 0; setting 0 again must keep the same brush handle, while red
    // gives a new brush whose colour reads back as red.
    m_view->SetBackgroundColor(0);
    EXPECT_EQ(DDVideoTestAccess::Brush(m_view), black);
    m_view->SetBackgroundColor(RGB(255, 0, 0));
    EXPECT_NE(DDVideoTestAccess::Brush(m_view), nullptr);
    LOGBRUSH lb = {};
    ASSERT_NE(GetObjectW(DDVideoTestAccess::Brush(m_view), sizeof(lb), &lb), 0);
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
}

TEST_F(ViewBase, OpenTellsTheTransformAndFailsWithoutAFormatClone)
{
    MakeView();
    TestWindow window(50, 50, 160, 120);
    m_view->SetWindowHandle(window.Handle());
    ASSERT_TRUE(m_view->Open());
    const std::vector<int> expected = {16};
    EXPECT_EQ(m_components->LastTransform()->m_commands, expected);
    // The output format is a clone set to YUV 4:2:0; the input is untouched.
    m_view->Close(FALSE);

    // A new input format whose clone gives nothing: the previous output
    // format is used again.
    auto* noClone = FakeVideoFormat::Create({64, 48, 0, 0}, Live());
    // Its Clone gives no object, so this Open can succeed only on the output format kept from the
    // earlier Open.
    noClone->m_bCloneGivesNothing = true;
    m_view->SetVideoFormat(static_cast<IVideoFormat*>(noClone));
    noClone->Release();
    EXPECT_TRUE(m_view->Open());
    m_view->Close(FALSE);
    DeleteView();

    // A fresh view whose first clone gives nothing cannot open.
    MakeView();
    auto* again = FakeVideoFormat::Create({64, 48, 0, 0}, Live());
    again->m_bCloneGivesNothing = true;
    m_view->SetVideoFormat(static_cast<IVideoFormat*>(again));
    again->Release();
    m_view->SetWindowHandle(window.Handle());
    // This view has no earlier output format to fall back on, so Open must fail.
    EXPECT_FALSE(m_view->Open());
}

TEST_F(ViewBase, OpenFailsOnWindowsWithNoRoomOrAFormatWithNoSize)
{
    struct Case
    {
        int width, height;
        FormatValues format;
    };
    // Each case makes its own view and window and deletes the view at the end, so no case sees
    // another's state.
    const Case cases[] = {
        {7, 100, {}},            // under 8 pixels wide
        {100, 7, {}},            // under 8 pixels high
        {160, 120, {0, 0, 0, 0}},   // no size, no aspect: 0:0
        {160, 120, {320, 240, -4, 3}}, // a negative aspect
    };
    for (const Case& c : cases) {
        MakeView(c.format);
        TestWindow window(50, 50, c.width, c.height);
        m_view->SetWindowHandle(window.Handle());
        EXPECT_FALSE(m_view->Open()) << c.width << " x " << c.height;
        // A view that could not open refuses frames.
        GuardedFrame* frame = GuardedFrame::Flat(16, 16, {81, 90, 240}, Live());
        EXPECT_FALSE(m_view->SendData(static_cast<IVideoSample*>(frame), true));
        frame->Release();
        DeleteView();
    }
}

} // namespace
