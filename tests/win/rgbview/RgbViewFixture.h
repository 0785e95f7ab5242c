#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "RgbFrame.h"
#include "ViewTestKit.h"
#include "views/GDIVideo.h"

// What the tests read of the RGB view's inner state, where the screen
// cannot tell.
struct GDIVideoTestAccess
{
    static CFrameImage* SourceImage(CGDIVideo* v) { return v->m_pSrcImage.get(); }
    static CFrameImage* DisplayImage(CGDIVideo* v) { return v->m_pDstImage.get(); }
    static bool SourceHolds(CGDIVideo* v) { return v->m_bSrcImageHolds; }
    static bool DisplayHolds(CGDIVideo* v) { return v->m_bDstImageHolds; }
    static bool BottomUp(CGDIVideo* v) { return v->m_bBottomUp; }
    static bool VideoMemory(CGDIVideo* v) { return v->m_bOffscreenInVideoMemory; }
    static bool DirectSample(CGDIVideo* v) { return v->m_bDirectSample; }
    static RECT Picture(CGDIVideo* v) { return {v->m_nDstX, v->m_nDstY, v->m_nDstX + v->m_nDstWidth, v->m_nDstY + v->m_nDstHeight}; }
    static int OutputPixelFormat(CGDIVideo* v)
    {
        int code = -1;
        if (v->m_spOutputFormat)
            v->m_spOutputFormat->GetPixelFormat(&code);
        return code;
    }
};

// One RGB view with fake companions (a pass-through transform, so the
// frames sent are the pictures shown), in this thread's apartment. Every
// reference the view takes is back when it ends.
class RgbViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        InitImaging();
        m_components = std::make_unique<FakeComponents>();
    }
    void TearDown() override
    {
        DeleteView();
        m_window.reset();
        EXPECT_EQ(m_components->Live()->Alive(), 0) << "a fake object was not released";
        m_components.reset();
        CoUninitialize();
    }

    // A view whose input format has that size and aspect and reports the
    // pixel-format code.
    void MakeView(FormatValues format, int pixelFormat = 0x8000001C)
    {
        m_components->m_initialFormat = format;
        m_view = new CGDIVideo;
        zav::CComPtr<IUnknown> input;
        input.Attach(m_view->GetVideoFormat());
        zav::CComPtr<IVideoFormat> settable;
        settable.QueryFrom(input, IID_IVideoFormat);
        ASSERT_TRUE(settable);
        settable->SetPixelFormat(pixelFormat);
    }
    void DeleteView()
    {
        if (m_window)
            m_window->SetView(nullptr);
        if (m_view)
            m_view->Release();
        m_view = nullptr;
    }
    // A window of that size with the view on it, opened and painted.
    bool OpenOn(int x, int y, int width, int height, TestWindow::Kind kind = TestWindow::Kind::Popup,
                COLORREF background = 0x0000FF00)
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
    void Send(RgbFrame* frame, bool present)
    {
        m_view->SendData(static_cast<IVideoSample*>(frame), present);
        frame->Release();
    }
    void Resize(int width, int height)
    {
        SetWindowPos(m_window->Handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }
    uint32_t At(int x, int y) const { return WindowPixel(*m_window, x, y); }
    RECT Picture() const { return GDIVideoTestAccess::Picture(m_view); }
    // Red in the picture's top quarter and blue in its bottom quarter.
    ::testing::AssertionResult ShowsUpright() const
    {
        const RECT pic = Picture();
        const int x = (pic.left + pic.right) / 2;
        const int quarter = (pic.bottom - pic.top) / 4;
        auto top = ColorNear(At(x, pic.top + quarter), kRed);
        if (!top)
            return top << " at the top";
        auto bottom = ColorNear(At(x, pic.bottom - quarter), kBlue);
        return bottom ? bottom : bottom << " at the bottom";
    }
    ::testing::AssertionResult ShowsFlat(uint32_t colour) const
    {
        const RECT pic = Picture();
        return ColorNear(At((pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2), colour);
    }
    std::shared_ptr<FakeLiveCount> Live() const { return m_components->Live(); }

    std::unique_ptr<FakeComponents> m_components;
    std::unique_ptr<TestWindow> m_window;
    CGDIVideo* m_view = nullptr;
};
