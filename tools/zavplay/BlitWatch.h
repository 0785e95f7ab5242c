#pragma once

#include <windows.h>

// The control reports no presentation times, so the host watches DirectDraw
// itself: every IDirectDrawSurface in the process shares one method table,
// and the entry for Blt is pointed at a stand-in that calls the original
// and then, for a picture blitted onto the primary surface (not a colour
// fill), calls onShown on the blitting thread. Only the DirectDraw views
// are seen this way. False when DirectDraw cannot be made here.
bool WatchPrimaryBlits(HWND hWnd, void (*onShown)(void* context), void* context);
