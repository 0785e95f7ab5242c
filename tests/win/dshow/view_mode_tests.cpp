// Which view a view mode makes.
#include <gtest/gtest.h>

#include "DshowSupport.h"
#include "views/DDVideo.h"
#include "views/VMRVideo.h"
#include "views/ViewModes.h"

namespace {

TEST(ViewModes, EveryModeButZeroAndTenMakesTheDirectShowView)
{
    CComApartment apartment;
    for (long mode : {-1L, 1L, 2L, 5L, 9L, 11L, 1000L}) {
        zav::CRefPtr<CVideoView> view(CreateViewForMode(mode));
        EXPECT_NE(dynamic_cast<CVMRVideo*>(view.Get()), nullptr) << mode;
    }
    for (long mode : {0L, 10L}) {
        zav::CRefPtr<CVideoView> view(CreateViewForMode(mode));
        EXPECT_NE(dynamic_cast<CDDVideo*>(view.Get()), nullptr) << mode;
    }
}

} // namespace
