#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "tests/win/support/ScopedApartment.h"
#include "tests/win/views/FakeDDraw.h"
#include "tests/win/views/ViewTestKit.h"
#include "views/DDVideo.h"

// What the tests read of a view's inner state, where the screen cannot tell.
struct DDVideoTestAccess
{
    static CFrameImage* SourceImage(CDDVideo* v) { return v->m_pSrcImage.get(); }
    static bool SourceHolds(CDDVideo* v) { return v->m_bSrcImageHolds; }
    static bool DisplayHolds(CDDVideo* v) { return v->m_bDstImageHolds; }
    static HBRUSH Brush(CDDVideo* v) { return v->m_brush.Get(); }
    static RECT Picture(CDDVideo* v) { return {v->m_nDstX, v->m_nDstY, v->m_nDstX + v->m_nDstWidth, v->m_nDstY + v->m_nDstHeight}; }
};

// One view with fake companions (a pass-through transform), in this
// thread's apartment. Every reference the view takes is back when it ends.
template <class TView>
class ViewFixtureOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(m_apartment.Result());
        imaging::InitImaging();
        m_components = std::make_unique<FakeComponents>();
    }
    void TearDown() override
    {
        DeleteView();
        m_window.reset();
        EXPECT_EQ(m_components->Live()->Alive(), 0) << "a fake object was not released";
        m_components.reset();
    }

    void MakeView(FormatValues format = {})
    {
        m_components->m_initialFormat = format;
        m_view = new TView;
    }
    void DeleteView()
    {
        if (m_window)
            m_window->SetView(nullptr);
        if (m_view)
            m_view->Release();
        m_view = nullptr;
    }
    // A shown host window of that size with the view on it, opened.
    bool OpenOn(int x, int y, int width, int height, COLORREF background,
                TestWindow::Kind kind = TestWindow::Kind::Popup)
    {
        m_window = std::make_unique<TestWindow>(x, y, width, height, kind);
        m_view->SetWindowHandle(m_window->Handle());
        m_view->SetBackgroundColor(background);
        m_window->SetView(m_view);
        const BOOL opened = m_view->Open();
        InvalidateRect(m_window->Handle(), nullptr, FALSE);
        Pump();
        return opened != FALSE;
    }
    // Sends a frame made here and lets go of the test's reference.
    template <class TFrame>
    void Send(TFrame* frame, bool present)
    {
        m_view->SendData(static_cast<IVideoSample*>(frame), present);
        frame->Release();
    }
    uint32_t At(int x, int y) const { return WindowPixel(*m_window, x, y); }
    std::shared_ptr<FakeLiveCount> Live() const { return m_components->Live(); }

    ScopedApartment m_apartment;
    std::unique_ptr<FakeComponents> m_components;
    std::unique_ptr<TestWindow> m_window;
    TView* m_view = nullptr;
};

// The YUV view's fixture.
using ViewFixture = ViewFixtureOf<CDDVideo>;

// A view fixture whose DirectDraw is a FakeDirectDraw; at the end the view
// must have let go of every DirectDraw object it took.
template <class TFixture>
class FakeDirectDrawFixture : public TFixture
{
protected:
    void SetUp() override
    {
        TFixture::SetUp();
        m_install = std::make_unique<FakeDirectDrawInstall>(this->Live());
        ASSERT_TRUE(m_install->Found());
        m_pDirectDraw = m_install->Get();
    }
    void TearDown() override
    {
        this->DeleteView();
        m_install.reset();
        TFixture::TearDown();
    }

    std::unique_ptr<FakeDirectDrawInstall> m_install;
    FakeDirectDraw* m_pDirectDraw = nullptr; // the install's
};
