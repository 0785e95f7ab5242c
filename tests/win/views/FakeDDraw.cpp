/*
 * Fake DirectDraw objects for the view tests. FakeDirectDrawInstall patches this program's
 * DirectDrawCreate import so that it hands out one FakeDirectDraw. That object makes FakeSurfaces
 * and keeps a reference to each one for the test. Surfaces count their locks, blits and fills, and
 * answer Lock from a script. The install's destructor checks that only the test's own references
 * are left, then releases them.
 */
#include "tests/win/views/FakeDDraw.h"

#include <algorithm>

#include <gtest/gtest.h>

// The pixel buffer has width x 4 bytes per row and is prefilled with 0xA5 so Untouched can tell
// whether anything wrote to it. A negative side counts as zero; for example, 320 x 240 gives
// 307200 bytes.
FakeSurface::FakeSurface(int width, int height, std::shared_ptr<FakeLiveCount> live)
    : FakeUnknown(IID_IDirectDrawSurface, std::move(live)),
      m_pixels(static_cast<size_t>(std::max(width, 0)) * 4 * std::max(height, 0), 0xA5), m_nWidth(width),
      m_nHeight(height)
{
}

FakeSurface::~FakeSurface()
{
    if (m_pClipper)
        m_pClipper->Release();
}

STDMETHODIMP FakeSurface::Blt(LPRECT dest, LPDIRECTDRAWSURFACE, LPRECT, DWORD flags, LPDDBLTFX)
{
    // Colour fills are counted apart from other blits and leave m_rcLastBlt as it was; a null
    // destination records an empty rect.
    if (flags & DDBLT_COLORFILL) {
        ++m_nFills;
        return DD_OK;
    }
    ++m_nBlts;
    m_rcLastBlt = dest ? *dest : RECT{};
    return DD_OK;
}

STDMETHODIMP FakeSurface::Lock(LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE)
{
    // The index is clamped to the last entry, so the script {Good, Fails} answers Good once and
    // then Fails on every later call.
    const LockAnswer answer = m_lockScript[std::min<size_t>(m_nLocks, m_lockScript.size() - 1)];
    ++m_nLocks;
    if (answer == LockAnswer::Fails)
        return m_bLost ? DDERR_SURFACELOST : DDERR_GENERIC;
    // A primary is made 0 x 0, so its buffer is empty and Lock hands back a null pointer even when
    // the script says Good.
    desc->lpSurface = answer == LockAnswer::NullPointer || m_pixels.empty() ? nullptr : m_pixels.data();
    desc->lPitch = m_nWidth * 4;
    desc->dwWidth = static_cast<DWORD>(m_nWidth);
    desc->dwHeight = static_cast<DWORD>(m_nHeight);
    return DD_OK;
}

STDMETHODIMP FakeSurface::SetClipper(LPDIRECTDRAWCLIPPER clipper)
{
    // AddRef comes before Release so that setting the same clipper again cannot free it.
    if (clipper)
        clipper->AddRef();
    if (m_pClipper)
        m_pClipper->Release();
    m_pClipper = clipper;
    return DD_OK;
}

bool FakeSurface::Untouched() const
{
    return std::all_of(m_pixels.begin(), m_pixels.end(), [](BYTE b) { return b == 0xA5; });
}

uint32_t FakeSurface::Pixel(int x, int y) const
{
    const BYTE* p = &m_pixels.at((static_cast<size_t>(y) * m_nWidth + x) * 4);
    // Bytes are stored blue, green, red, unused; bytes 0x10 0x20 0x30 give 0x302010. at() throws
    // past the buffer.
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

STDMETHODIMP FakeDirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* out, IUnknown*)
{
    *out = new FakeClipper(m_live);
    return DD_OK;
}

STDMETHODIMP FakeDirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown*)
{
    *out = nullptr;
    if (m_bRefuseVideoMemory && (desc->ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY))
        return DDERR_OUTOFVIDEOMEMORY;
    const bool primary = desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE;
    if (m_bRefuseOffscreen && !primary)
        return DDERR_OUTOFMEMORY;
    auto* surface = new FakeSurface(primary ? 0 : static_cast<int>(desc->dwWidth),
                                    primary ? 0 : static_cast<int>(desc->dwHeight), m_live);
    // The primary keeps the default all-Good script.
    if (!primary)
        surface->m_lockScript = m_offscreenLockScript;
    surface->AddRef(); // the test's own reference
    m_surfaces.push_back(surface);
    *out = surface;
    return DD_OK;
}

int FakeDirectDraw::SurfaceWork() const
{
    int work = 0;
    for (const FakeSurface* surface : m_surfaces)
        work += surface->m_nLocks + surface->m_nBlts + surface->m_nFills;
    return work;
}

FakeDirectDraw::~FakeDirectDraw()
{
    for (FakeSurface* surface : m_surfaces)
        surface->Release();
}

namespace {

// Create hands this out; with no install alive it is null and Create fails with DDERR_GENERIC.
FakeDirectDraw* g_pInstalled = nullptr;

} // namespace

HRESULT WINAPI FakeDirectDrawInstall::Create(GUID*, IDirectDraw** out, IUnknown*)
{
    *out = g_pInstalled;
    if (*out)
        (*out)->AddRef();
    return *out ? DD_OK : DDERR_GENERIC;
}

FakeDirectDrawInstall::FakeDirectDrawInstall(std::shared_ptr<FakeLiveCount> live)
    : m_pDirectDraw(new FakeDirectDraw(std::move(live))),
      m_patch("ddraw.dll", "DirectDrawCreate", reinterpret_cast<void*>(&FakeDirectDrawInstall::Create))
{
    g_pInstalled = m_pDirectDraw;
}

FakeDirectDrawInstall::~FakeDirectDrawInstall()
{
    // A count of 1 means only the test's own reference is left.
    EXPECT_EQ(m_pDirectDraw->RefCount(), 1u) << "the DirectDraw object was not released";
    for (size_t i = 0; i < m_pDirectDraw->m_surfaces.size(); ++i)
        EXPECT_EQ(m_pDirectDraw->m_surfaces[i]->RefCount(), 1u) << "surface " << i << " was not released";
    // Cleared before the release so that a later DirectDrawCreate fails instead of returning a
    // freed object.
    g_pInstalled = nullptr;
    m_pDirectDraw->Release();
}
