// Which view a view mode makes.
#include <gtest/gtest.h>

#include "tests/win/dshow/DshowSupport.h"
#include "views/DDVideo.h"
#include "views/GDIVideo.h"
#include "views/VMRVideo.h"
#include "views/ViewModes.h"

namespace {

TEST(ViewModes, ZeroMakesTheYuvViewTenTheRgbViewAnyOtherTheDirectShowView)
{
    ScopedApartment apartment;
    // Negative, small, in-between and large modes all land on the DirectShow view, so only 0 and
    // 10 choose another view.
    for (long mode : {-1L, 1L, 2L, 5L, 9L, 11L, 1000L}) {
        zav::CRefPtr<CVideoView> view(CreateViewForMode(mode));
        EXPECT_NE(dynamic_cast<CVMRVideo*>(view.Get()), nullptr) << mode;
    }
    // Modes 0 and 10 are each checked against the class they must yield.
    zav::CRefPtr<CVideoView> yuv(CreateViewForMode(0));
    EXPECT_NE(dynamic_cast<CDDVideo*>(yuv.Get()), nullptr);
    zav::CRefPtr<CVideoView> rgb(CreateViewForMode(10));
    EXPECT_NE(dynamic_cast<CGDIVideo*>(rgb.Get()), nullptr);
}

} // namespace
