#pragma once

#include "views/VideoView.h"

// A new view for a view mode.
// Throws zav::CHResultError (the view's lock) or std::bad_alloc.
zav::CRefPtr<CVideoView> CreateViewForMode(long mode);
