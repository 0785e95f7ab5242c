/*
 * Holds the objects of a windowed DirectDraw presentation. CreatePrimary makes the DirectDraw
 * object and the primary surface, CreateOffscreen makes the 32-bit surface that frames are written
 * into, and AttachClipper ties the primary to the window; they run in that order because each
 * later step uses what the earlier one made. A failure in CreateOffscreen or AttachClipper
 * releases all three objects. A frame is shown by locking the offscreen surface, writing it,
 * unlocking it, and then calling Blit, which copies it to the primary after cutting it to the
 * virtual screen.
 */
#include "views/DDrawScreen.h"

#include <cstring>

#include "views/BlitClip.h"
#include "views/Rgb32Surface.h"
#include "views/SurfaceLock.h"

void CDDrawScreen::ReadDesktop()
{
    ::GetWindowRect(::GetDesktopWindow(), &m_rcDesktop);
}

RECT CDDrawScreen::WindowRect(HWND hWnd) const
{
    RECT rc = m_rcDesktop;
    ::GetWindowRect(hWnd, &rc);
    return rc;
}

bool CDDrawScreen::CreatePrimary(HWND hWnd)
{
    // Releasing first keeps a second call from holding surfaces of an older DirectDraw object.
    Release();
    if (::DirectDrawCreate(nullptr, &m_spDirectDraw, nullptr) != DD_OK || !m_spDirectDraw)
        return false;
    // The cooperative level is set before the primary surface is requested.
    if (m_spDirectDraw->SetCooperativeLevel(hWnd, DDSCL_NORMAL) != DD_OK)
        return false;
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    // Only the caps are given, because the primary surface takes its size and format from the
    // display.
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (m_spDirectDraw->CreateSurface(&desc, &m_spPrimary, nullptr) == DD_OK && m_spPrimary)
        return true;
    // This releases the object made above, so a refused primary leaves nothing held.
    Release();
    return false;
}

bool CDDrawScreen::TryOffscreen(int width, int height, DWORD memory)
{
    DDSURFACEDESC desc = Rgb32SurfaceDesc(width, height, memory);
    return m_spDirectDraw->CreateSurface(&desc, &m_spOffscreen, nullptr) == DD_OK && m_spOffscreen;
}

bool CDDrawScreen::CreateOffscreen(int width, int height, bool videoMemoryFirst, bool* inVideoMemory)
{
    // Video memory is tried only when asked; if that fails, or was not asked, system memory is
    // tried next, and inVideoMemory then reports false.
    bool video = videoMemoryFirst && m_spDirectDraw && TryOffscreen(width, height, DDSCAPS_VIDEOMEMORY);
    if (inVideoMemory)
        *inVideoMemory = video;
    if (!video && !(m_spDirectDraw && TryOffscreen(width, height, DDSCAPS_SYSTEMMEMORY))) {
        Release();
        return false;
    }
    // A surface that cannot be locked now would never take a picture.
    if (!CSurfaceLock(m_spOffscreen, DDLOCK_WRITEONLY)) {
        Release();
        return false;
    }
    return true;
}

bool CDDrawScreen::AttachClipper(HWND hWnd)
{
    zav::CComPtr<IDirectDrawClipper> clipper;
    if (!m_spDirectDraw || FAILED(m_spDirectDraw->CreateClipper(0, &clipper, nullptr)) || !clipper) {
        Release();
        return false;
    }
    // The clipper follows the window, so blits to the primary stay inside its visible region.
    clipper->SetHWnd(0, hWnd);
    m_spPrimary->SetClipper(clipper);
    return true;
}

void CDDrawScreen::Release()
{
    // Surfaces are released before the DirectDraw object that created them.
    m_spOffscreen.Release();
    m_spPrimary.Release();
    m_spDirectDraw.Release();
}

BYTE* CDDrawScreen::LockOffscreenRestoring(LONG* pitch)
{
    *pitch = 0;
    if (!m_spOffscreen)
        return nullptr;
    BYTE* bits = LockWholeSurface(m_spOffscreen, DDLOCK_WRITEONLY, pitch);
    if (!bits) {
        // A lock fails, for example, on a lost surface; each surface is restored at most once
        // here, and a second failed lock returns null.
        RestoreIfLost(m_spOffscreen);
        RestoreIfLost(m_spPrimary);
        bits = LockWholeSurface(m_spOffscreen, DDLOCK_WRITEONLY, pitch);
    }
    return bits;
}

bool CDDrawScreen::FillOffscreen(int width, int height, COLORREF colour)
{
    CSurfaceLock lock(m_spOffscreen, DDLOCK_WRITEONLY);
    if (!lock)
        return false;
    // Black is the only colour whose pixel is all zero bytes, so one memset of pitch*height bytes
    // covers every row, including its padding.
    if (colour == 0) {
        std::memset(lock.Bits(), 0, static_cast<size_t>(lock.Pitch()) * static_cast<size_t>(height));
        return true;
    }
    // COLORREF keeps red in its low byte, while X8R8G8B8 wants red in bits 16 to 23; for example,
    // RGB(255,128,0) becomes 0x00FF8000.
    const DWORD pixel = (DWORD{GetRValue(colour)} << 16) | (DWORD{GetGValue(colour)} << 8) | GetBValue(colour);
    for (int row = 0; row < height; ++row) {
        // Rows advance by the pitch, which can be larger than width*4.
        auto* p = reinterpret_cast<DWORD*>(lock.Bits() + static_cast<ptrdiff_t>(row) * lock.Pitch());
        for (int col = 0; col < width; ++col)
            p[col] = pixel;
    }
    return true;
}

void CDDrawScreen::Blit(const RECT& dst, const RECT& src, DWORD flags) const
{
    // The virtual screen spans all monitors, so its left and top edges can be negative.
    const RECT screen = {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                         ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                         ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // The rectangles are copied, so the caller's m_rcDst and m_rcSrc stay uncut for the next
    // present.
    RECT d = dst;
    RECT s = src;
    if (m_spPrimary && m_spOffscreen && ClipBlitToScreen(d, s, screen))
        m_spPrimary->Blt(&d, m_spOffscreen, &s, flags, nullptr);
}
