#include "BlitWatch.h"

#include <ddraw.h>

namespace {

// The Blt entry: IUnknown's three, AddAttachedSurface, AddOverlayDirtyRect.
constexpr int kBltSlot = 5;

using BltFn = HRESULT(STDMETHODCALLTYPE*)(IDirectDrawSurface*, LPRECT, IDirectDrawSurface*, LPRECT, DWORD, LPDDBLTFX);

BltFn g_originalBlt = nullptr;
void (*g_onShown)(void*) = nullptr;
void* g_context = nullptr;

HRESULT STDMETHODCALLTYPE WatchedBlt(IDirectDrawSurface* self, LPRECT dst, IDirectDrawSurface* src, LPRECT srcRect,
                                     DWORD flags, LPDDBLTFX fx)
{
    const HRESULT hr = g_originalBlt(self, dst, src, srcRect, flags, fx);
    if (SUCCEEDED(hr) && src) {
        DDSCAPS caps = {};
        if (SUCCEEDED(self->GetCaps(&caps)) && (caps.dwCaps & DDSCAPS_PRIMARYSURFACE))
            g_onShown(g_context);
    }
    return hr;
}

} // namespace

bool WatchPrimaryBlits(HWND hWnd, void (*onShown)(void*), void* context)
{
    IDirectDraw* ddraw = nullptr;
    if (FAILED(::DirectDrawCreate(nullptr, &ddraw, nullptr)) || !ddraw)
        return false;
    bool watching = false;
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    if (SUCCEEDED(ddraw->SetCooperativeLevel(hWnd, DDSCL_NORMAL)) &&
        SUCCEEDED(ddraw->CreateSurface(&desc, &primary, nullptr)) && primary) {
        void** table = *reinterpret_cast<void***>(primary);
        DWORD old = 0;
        if (::VirtualProtect(&table[kBltSlot], sizeof(void*), PAGE_READWRITE, &old)) {
            g_onShown = onShown;
            g_context = context;
            g_originalBlt = reinterpret_cast<BltFn>(table[kBltSlot]);
            table[kBltSlot] = reinterpret_cast<void*>(&WatchedBlt);
            ::VirtualProtect(&table[kBltSlot], sizeof(void*), old, &old);
            watching = true;
        }
        primary->Release();
    }
    ddraw->Release();
    return watching;
}
