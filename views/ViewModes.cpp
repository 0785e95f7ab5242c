#include "views/ViewModes.h"

#include "views/DDVideo.h"
#include "views/GDIVideo.h"
#include "views/VMRVideo.h"

namespace {

template <class TView>
CVideoView* Make()
{
    return new TView;
}

struct ViewMode
{
    long mode;
    CVideoView* (*create)();
};

// One line per mode.
constexpr ViewMode kModes[] = {
    {0, &Make<CDDVideo>},
    {10, &Make<CGDIVideo>},
};

// Every mode not listed: the graph-based view.
constexpr CVideoView* (*kOtherModes)() = &Make<CVMRVideo>;

} // namespace

CVideoView* CreateViewForMode(long mode)
{
    for (const ViewMode& entry : kModes)
        if (entry.mode == mode)
            return entry.create();
    return kOtherModes();
}
