#pragma once

#include <windows.h>
#include <ddraw.h>

#include "com/ComPtr.h"

// The DirectDraw objects a windowed view presents through: the DirectDraw
// object, the primary surface clipped to the host window and one 32-bit RGB
// (X8R8G8B8) offscreen surface of the picture's size. Shared by the
// DirectDraw views; what differs between them (which memory the offscreen
// surface prefers, whether blits are asynchronous, what closing leaves on
// the screen) is the caller's to choose. Used under the owning view's lock.
class CDDrawScreen
{
public:
    CDDrawScreen() = default;
    ~CDDrawScreen() { Release(); }
    CDDrawScreen(const CDDrawScreen&) = delete;
    CDDrawScreen& operator=(const CDDrawScreen&) = delete;

    // Reads the desktop rectangle, which stands in for a window rectangle
    // that cannot be read.
    void ReadDesktop();
    // The window's outer rectangle in screen coordinates (borders included).
    RECT WindowRect(HWND hWnd) const;

    // A new DirectDraw object at the normal cooperative level for the
    // window, and the primary surface; what was held is released first. A
    // refused primary releases everything; a refused creation or
    // cooperative level keeps what was made until the next Create or
    // Release.
    bool CreatePrimary(HWND hWnd);
    // The offscreen surface: in video memory first when asked, otherwise or
    // then in system memory, and it must lock once. On failure everything is
    // released. inVideoMemory (optional) tells where it was made.
    bool CreateOffscreen(int width, int height, bool videoMemoryFirst, bool* inVideoMemory);
    // Clips the primary surface to the window; the primary keeps the
    // clipper. On failure everything is released.
    bool AttachClipper(HWND hWnd);
    // Offscreen surface, primary surface, DirectDraw object, in this order.
    void Release();

    // Locks the whole offscreen surface for writing a frame; when it cannot
    // be locked, lost surfaces (offscreen, then primary) are restored once
    // and the lock is tried again. Null (and pitch 0) when that fails too;
    // otherwise the caller unlocks the offscreen surface with the pointer.
    BYTE* LockOffscreenRestoring(LONG* pitch);
    // Fills width x height pixels of the offscreen surface with the colour.
    // False when the surface cannot be locked (no restore is tried here).
    bool FillOffscreen(int width, int height, COLORREF colour);
    // Blits src of the offscreen surface to dst of the primary, unscaled,
    // cut to the screen first. The result is not needed by anyone.
    void Blit(const RECT& dst, const RECT& src, DWORD flags) const;

    IDirectDraw* DirectDraw() const { return m_spDirectDraw; }
    IDirectDrawSurface* Primary() const { return m_spPrimary; }
    IDirectDrawSurface* Offscreen() const { return m_spOffscreen; }

private:
    bool TryOffscreen(int width, int height, DWORD memory);

    zav::CComPtr<IDirectDraw> m_spDirectDraw;
    zav::CComPtr<IDirectDrawSurface> m_spPrimary;   // carries the clipper
    zav::CComPtr<IDirectDrawSurface> m_spOffscreen;
    RECT m_rcDesktop = {};
};
