/*
 * Hooks the DirectDraw surface method table so the host learns of blits onto the primary surface
 * and of unlocks of other surfaces. WatchSurfaceCalls creates a DirectDraw object and a primary
 * surface only to reach that table, stores the callbacks in g_calls, and overwrites the Blt entry
 * and, when asked, the Unlock entry with WatchedBlt and WatchedUnlock. Those functions call the
 * saved originals through g_originalBlt and g_originalUnlock. They invoke the callbacks in g_calls
 * through Report on whatever thread drew. The patched table and the globals are process-wide, so
 * the patch stays in force after the helper objects are released.
 */
#include "tools/zavplay/BlitWatch.h"

#include <ddraw.h>

namespace {

// Entries of the method table: IUnknown's three, AddAttachedSurface,
// AddOverlayDirtyRect, Blt, ... Lock (25), ReleaseDC, Restore, SetClipper,
// SetColorKey, SetOverlayPosition, SetPalette, Unlock (32).
constexpr int kBltSlot = 5;
constexpr int kUnlockSlot = 32;

using BltFn = HRESULT(STDMETHODCALLTYPE*)(IDirectDrawSurface*, LPRECT, IDirectDrawSurface*, LPRECT, DWORD, LPDDBLTFX);
using UnlockFn = HRESULT(STDMETHODCALLTYPE*)(IDirectDrawSurface*, LPVOID);

// Filled by Patch before the table entry changes, so the watched functions can call through it;
// WatchSurfaceCalls reports success by whether it is set.
BltFn g_originalBlt = nullptr;
UnlockFn g_originalUnlock = nullptr;
// Copied once, before patching, and then only read by the watched functions on the drawing
// threads.
SurfaceCalls g_calls;

// A surface counts as primary only when GetCaps succeeds and reports the primary flag; a failing
// GetCaps makes it count as not primary.
bool IsPrimary(IDirectDrawSurface* surface)
{
    DDSCAPS caps = {};
    return SUCCEEDED(surface->GetCaps(&caps)) && (caps.dwCaps & DDSCAPS_PRIMARYSURFACE);
}

void Report(void (*callback)(void*))
{
    if (callback)
        callback(g_calls.context);
}

HRESULT STDMETHODCALLTYPE WatchedBlt(IDirectDrawSurface* self, LPRECT dst, IDirectDrawSurface* src, LPRECT srcRect,
                                     DWORD flags, LPDDBLTFX fx)
{
    // Only blits with a source surface onto the primary count as pictures; a blit with no source,
    // such as a colour fill, and any blit onto another surface are passed through silently.
    const bool picture = src && IsPrimary(self);
    if (picture)
        Report(g_calls.onPresenting);
    // onPresenting fires before the original Blt, and onShown fires only if that Blt returned
    // success.
    const HRESULT hr = g_originalBlt(self, dst, src, srcRect, flags, fx);
    if (picture && SUCCEEDED(hr))
        Report(g_calls.onShown);
    return hr;
}

HRESULT STDMETHODCALLTYPE WatchedUnlock(IDirectDrawSurface* self, LPVOID bits)
{
    // The original Unlock runs first; onUnlocked is then called for any non-primary surface,
    // whatever hr was.
    const HRESULT hr = g_originalUnlock(self, bits);
    if (!IsPrimary(self))
        Report(g_calls.onUnlocked);
    return hr;
}

template <class Fn>
void Patch(void** table, int slot, Fn stand_in, Fn& original)
{
    DWORD old = 0;
    // The entry is made writable only for the swap, and the old protection is restored afterwards.
    // If VirtualProtect fails, nothing is patched and original keeps its previous value.
    if (::VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &old)) {
        original = reinterpret_cast<Fn>(table[slot]);
        table[slot] = reinterpret_cast<void*>(stand_in);
        ::VirtualProtect(&table[slot], sizeof(void*), old, &old);
    }
}

} // namespace

bool WatchSurfaceCalls(HWND hWnd, const SurfaceCalls& calls)
{
    IDirectDraw* ddraw = nullptr;
    if (FAILED(::DirectDrawCreate(nullptr, &ddraw, nullptr)) || !ddraw)
        return false;
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    if (SUCCEEDED(ddraw->SetCooperativeLevel(hWnd, DDSCL_NORMAL)) &&
        SUCCEEDED(ddraw->CreateSurface(&desc, &primary, nullptr)) && primary) {
        g_calls = calls;
        // The first pointer-sized field of a COM object points to its method table; the surface is
        // only needed to reach that table, so it is released right after patching.
        void** table = *reinterpret_cast<void***>(primary);
        Patch<BltFn>(table, kBltSlot, &WatchedBlt, g_originalBlt);
        // Unlock is patched only when someone listens; otherwise g_originalUnlock stays null and
        // WatchedUnlock is never installed.
        if (calls.onUnlocked)
            Patch<UnlockFn>(table, kUnlockSlot, &WatchedUnlock, g_originalUnlock);
        primary->Release();
    }
    ddraw->Release();
    // Success means Blt was patched; a failure in DirectDrawCreate, SetCooperativeLevel or
    // CreateSurface skips patching.
    return g_originalBlt != nullptr;
}

// Only onShown is set; the other callbacks stay null, so Unlock is left unpatched.
bool WatchPrimaryBlits(HWND hWnd, void (*onShown)(void*), void* context)
{
    SurfaceCalls calls;
    calls.onShown = onShown;
    calls.context = context;
    return WatchSurfaceCalls(hWnd, calls);
}
