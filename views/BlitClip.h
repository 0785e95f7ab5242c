#pragma once

#include <windows.h>

// Clips an unscaled blit to the screen: Wine refuses a blit whose
// destination sticks out past a screen edge and draws nothing, so the
// destination is cut to the screen and the source shifted by the same
// amounts (Windows' clipper would cut it the same way). False when nothing
// of the destination is on the screen.
bool ClipBlitToScreen(RECT& dst, RECT& src, const RECT& screen);
