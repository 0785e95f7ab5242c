#pragma once

#include "views/VideoView.h"

// A new view for a view mode, holding one reference that the caller owns.
// Throws zav::CHResultError (the view's lock) or std::bad_alloc.
CVideoView* CreateViewForMode(long mode);
