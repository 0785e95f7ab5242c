#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/win/fakes/FakeUnknown.h"
#include "tests/win/support/ImportPatch.h"

// DirectDraw stand-ins for the paths Wine never takes (its surfaces are
// never lost) and for counting references. Every method the views do not
// use answers DDERR_UNSUPPORTED.

// How a surface answers Lock, call by call; past the end of the script
// the last entry repeats.
enum class LockAnswer { Good, Fails, NullPointer };

class FakeSurface : public FakeUnknown<IDirectDrawSurface>
{
public:
    FakeSurface(int width, int height, std::shared_ptr<FakeLiveCount> live);

    std::vector<LockAnswer> m_lockScript = {LockAnswer::Good};
    bool m_bLost = false;
    int m_nLocks = 0;     // Lock calls
    int m_nUnlocks = 0;
    int m_nRestores = 0;
    int m_nBlts = 0;
    int m_nFills = 0;     // colour-fill blits
    RECT m_rcLastBlt = {};      // destination of the last blit that was not a fill
    std::vector<BYTE> m_pixels; // width x 4 bytes per row, filled with 0xA5
    const int m_nWidth;
    const int m_nHeight;
    IDirectDrawClipper* m_pClipper = nullptr; // referenced

    STDMETHODIMP AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP AddOverlayDirtyRect(LPRECT) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override;
    STDMETHODIMP BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Flip(LPDIRECTDRAWSURFACE, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetBltStatus(DWORD) override { return DD_OK; }
    STDMETHODIMP GetCaps(LPDDSCAPS) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetClipper(LPDIRECTDRAWCLIPPER*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetColorKey(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetDC(HDC*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetFlipStatus(DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetOverlayPosition(LPLONG, LPLONG) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetPalette(LPDIRECTDRAWPALETTE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetPixelFormat(LPDDPIXELFORMAT) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetSurfaceDesc(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP IsLost() override { return m_bLost ? DDERR_SURFACELOST : DD_OK; }
    STDMETHODIMP Lock(LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) override;
    STDMETHODIMP ReleaseDC(HDC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Restore() override { return ++m_nRestores, m_bLost = false, DD_OK; }
    STDMETHODIMP SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
    STDMETHODIMP SetColorKey(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetOverlayPosition(LONG, LONG) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetPalette(LPDIRECTDRAWPALETTE) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Unlock(LPVOID) override { return ++m_nUnlocks, DD_OK; }
    STDMETHODIMP UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP UpdateOverlayDisplay(DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }

    // Whether every byte still holds the fill it was made with.
    bool Untouched() const;
    // The pixel at (x, y) as 0x00RRGGBB.
    uint32_t Pixel(int x, int y) const;

private:
    ~FakeSurface() override;
};

class FakeClipper : public FakeUnknown<IDirectDrawClipper>
{
public:
    explicit FakeClipper(std::shared_ptr<FakeLiveCount> live) : FakeUnknown(IID_IDirectDrawClipper, std::move(live)) {}
    STDMETHODIMP GetClipList(LPRECT, LPRGNDATA, LPDWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetHWnd(HWND*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Initialize(LPDIRECTDRAW, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP IsClipListChanged(BOOL*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetClipList(LPRGNDATA, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetHWnd(DWORD, HWND) override { return DD_OK; }
};

// Makes FakeSurfaces; the first is the primary. The surfaces made are kept
// (referenced) for the test to look at and script.
class FakeDirectDraw : public FakeUnknown<IDirectDraw>
{
public:
    explicit FakeDirectDraw(std::shared_ptr<FakeLiveCount> live) : FakeUnknown(IID_IDirectDraw, live), m_live(live) {}

    // Applied to every offscreen surface when it is made.
    std::vector<LockAnswer> m_offscreenLockScript = {LockAnswer::Good};
    // Video-memory surfaces are refused (as with no video memory left).
    bool m_bRefuseVideoMemory = false;
    // Every surface but the primary is refused, in either memory.
    bool m_bRefuseOffscreen = false;
    std::vector<FakeSurface*> m_surfaces;

    STDMETHODIMP Compact() override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* out, IUnknown*) override;
    STDMETHODIMP CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown*) override;
    STDMETHODIMP DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP FlipToGDISurface() override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetCaps(LPDDCAPS, LPDDCAPS) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetDisplayMode(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetFourCCCodes(LPDWORD, LPDWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetGDISurface(LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetMonitorFrequency(LPDWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetScanLine(LPDWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetVerticalBlankStatus(BOOL*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Initialize(GUID*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP RestoreDisplayMode() override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }
    STDMETHODIMP SetDisplayMode(DWORD, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP WaitForVerticalBlank(DWORD, HANDLE) override { return DDERR_UNSUPPORTED; }

    FakeSurface* Primary() const { return m_surfaces.empty() ? nullptr : m_surfaces.front(); }
    FakeSurface* Offscreen() const { return m_surfaces.size() < 2 ? nullptr : m_surfaces[1]; }
    // The locks, blits and fills of every surface made so far: unchanged
    // while nothing is drawn.
    int SurfaceWork() const;

private:
    ~FakeDirectDraw() override;
    std::shared_ptr<FakeLiveCount> m_live;
};

// Points this program's DirectDrawCreate at one FakeDirectDraw while it
// lives. Ending it checks that the code under test let go of everything it
// took (only the test's own references are left) and drops those.
class FakeDirectDrawInstall
{
public:
    explicit FakeDirectDrawInstall(std::shared_ptr<FakeLiveCount> live);
    ~FakeDirectDrawInstall();
    FakeDirectDrawInstall(const FakeDirectDrawInstall&) = delete;
    FakeDirectDrawInstall& operator=(const FakeDirectDrawInstall&) = delete;

    bool Found() const { return m_patch.Found(); }
    FakeDirectDraw* Get() const { return m_pDirectDraw; }

private:
    static HRESULT WINAPI Create(GUID*, IDirectDraw** out, IUnknown*);

    FakeDirectDraw* m_pDirectDraw; // the test's own reference
    ImportPatch m_patch;
};
