/*
 * Maps a view mode number to a new counted view: 0 gives CDDVideo, 10 gives CGDIVideo and any
 * other value CVMRVideo.
 */
#include "views/ViewModes.h"

#include "views/DDVideo.h"
#include "views/GDIVideo.h"
#include "views/VMRVideo.h"

namespace {

template <class TView>
zav::CRefPtr<CVideoView> Make()
{
    return zav::CRefPtr<CVideoView>(new TView);
}

struct ViewMode
{
    long mode;
    zav::CRefPtr<CVideoView> (*create)();
};

// One line per mode.
constexpr ViewMode kModes[] = {
    {0, &Make<CDDVideo>},
    {10, &Make<CGDIVideo>},
};

// Every mode not listed: the graph-based view.
constexpr zav::CRefPtr<CVideoView> (*kOtherModes)() = &Make<CVMRVideo>;

} // namespace

zav::CRefPtr<CVideoView> CreateViewForMode(long mode)
{
    // The first matching entry wins.
    for (const ViewMode& entry : kModes)
        if (entry.mode == mode)
            return entry.create();
    return kOtherModes();
}
