#include "views/ViewModes.h"

#include "views/DDVideo.h"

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
};

// Every mode not listed. Until the graph-based view joins, the default
// view, so a host always has a picture.
constexpr CVideoView* (*kOtherModes)() = &Make<CDDVideo>;

} // namespace

CVideoView* CreateViewForMode(long mode)
{
    for (const ViewMode& entry : kModes)
        if (entry.mode == mode)
            return entry.create();
    return kOtherModes();
}
