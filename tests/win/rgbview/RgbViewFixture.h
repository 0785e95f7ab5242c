#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/win/rgbview/RgbFrame.h"
#include "tests/win/views/ViewFixture.h"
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
    static IDirectDrawSurface* Offscreen(CGDIVideo* v) { return v->m_screen.Offscreen(); }
    static int OutputPixelFormat(CGDIVideo* v)
    {
        int code = -1;
        if (v->m_spOutputFormat)
            v->m_spOutputFormat->GetPixelFormat(&code);
        return code;
    }
};

// The RGB view's fixture: the frames sent are the pictures shown.
class RgbViewFixture : public ViewFixtureOf<CGDIVideo>
{
protected:
    // A view whose input format has that size and aspect and reports the
    // pixel-format code.
    void MakeView(FormatValues format, int pixelFormat = 0x8000001C)
    {
        ViewFixtureOf::MakeView(format);
        const zav::CComPtr<IUnknown> input = m_view->GetVideoFormat();
        zav::CComPtr<IVideoFormat> settable;
        settable.QueryFrom(input, IID_IVideoFormat);
        ASSERT_TRUE(settable);
        settable->SetPixelFormat(pixelFormat);
    }
    void Resize(int width, int height)
    {
        SetWindowPos(m_window->Handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }
    RECT Picture() const { return GDIVideoTestAccess::Picture(m_view); }
    // Red in the picture's top quarter and blue in its bottom quarter.
    ::testing::AssertionResult ShowsUpright() const
    {
        return Settles([this] {
            const RECT pic = Picture();
            const int x = (pic.left + pic.right) / 2;
            const int quarter = (pic.bottom - pic.top) / 4;
            auto top = ColorNear(At(x, pic.top + quarter), kRed);
            if (!top)
                return top << " at the top";
            auto bottom = ColorNear(At(x, pic.bottom - quarter), kBlue);
            return bottom ? bottom : bottom << " at the bottom";
        });
    }
    ::testing::AssertionResult ShowsFlat(uint32_t colour) const
    {
        return Settles([this, colour] {
            const RECT pic = Picture();
            return ColorNear(At((pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2), colour);
        });
    }

private:
    // A loaded machine may show the screen late: the check is read again,
    // pumping messages, for up to 3 s before it counts as failed.
    template <class TCheck>
    static ::testing::AssertionResult Settles(TCheck check)
    {
        const DWORD start = GetTickCount();
        ::testing::AssertionResult result = check();
        while (!result && GetTickCount() - start < 3000) {
            Pump(50);
            result = check();
        }
        return result;
    }
};
