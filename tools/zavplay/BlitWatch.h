#pragma once

#include <windows.h>

// What the watch reports, each on the thread that made the call; any
// callback may be null.
struct SurfaceCalls
{
    void (*onPresenting)(void* context) = nullptr; // a picture blit onto the primary surface begins
    void (*onShown)(void* context) = nullptr;      // it has ended and succeeded
    void (*onUnlocked)(void* context) = nullptr;   // a surface other than the primary was unlocked
    void* context = nullptr;
};

// The control reports no presentation times, so the host watches DirectDraw
// itself: every IDirectDrawSurface in the process shares one method table,
// and its entries for Blt and Unlock are pointed at stand-ins that call the
// originals and report around them. Only the DirectDraw views are seen this
// way. False when DirectDraw cannot be made here. One watch per process.
bool WatchSurfaceCalls(HWND hWnd, const SurfaceCalls& calls);

// The watch of pictures blitted onto the primary surface (not colour fills):
// onShown after each.
bool WatchPrimaryBlits(HWND hWnd, void (*onShown)(void* context), void* context);
