// The YUV view on Wine's gdi renderer: a child host window, and the
// offscreen surface in system memory (video memory is refused there).
#include "tests/win/views/ViewFixture.h"

namespace {

constexpr Yuv kGreen = {145, 54, 34};

using DDVideoChild = ViewFixture;

TEST_F(DDVideoChild, AChildWindowShowsThePictureFromSystemMemory)
{
    MakeView({320, 240, 0, 0});
    ASSERT_TRUE(OpenOn(120, 120, 400, 240, 0x000000FF, TestWindow::Kind::Child));
    Send(GuardedFrame::Flat(320, 240, kGreen, Live()), true);
    Pump();
    EXPECT_TRUE(ColorNear(At(200, 120), Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v)));
    EXPECT_TRUE(ColorNear(At(20, 120), 0xFF0000, 0));
    EXPECT_TRUE(ColorNear(At(380, 120), 0xFF0000, 0));

    // A resize rebuilds in system memory again and keeps the picture.
    SetWindowPos(m_window->Handle(), nullptr, 0, 0, 240, 300, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_TRUE(ColorNear(At(120, 150), Yuv601ToRgb(kGreen.y, kGreen.u, kGreen.v)));
}

TEST_F(DDVideoChild, VideoMemoryIsRefusedHere)
{
    // What makes this program take the system-memory path.
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 64;
    desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface* surface = nullptr;
    EXPECT_NE(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    if (surface)
        surface->Release();
    dd->Release();
}

} // namespace
