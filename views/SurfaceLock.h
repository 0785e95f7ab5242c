#pragma once

#include <windows.h>
#include <ddraw.h>

// Locks a whole DirectDraw surface (DDLOCK_WAIT is always added). A lock is
// good only when it answers DD_OK with a pointer: a DD_OK without one is
// undone at once, so no caller ever writes through null. Gives the first
// row and its pitch, or null and 0.
BYTE* LockWholeSurface(IDirectDrawSurface* surface, DWORD flags, LONG* pitch);

// Restores a surface that reports itself lost; the result is not needed,
// the lock that follows tells.
void RestoreIfLost(IDirectDrawSurface* surface);

// Scope guard over LockWholeSurface: unlocks on every way out when the lock
// was good.
class CSurfaceLock
{
public:
    CSurfaceLock(IDirectDrawSurface* surface, DWORD flags)
        : m_pSurface(surface), m_pBits(surface ? LockWholeSurface(surface, flags, &m_nPitch) : nullptr)
    {
    }
    ~CSurfaceLock()
    {
        if (m_pBits)
            m_pSurface->Unlock(m_pBits);
    }
    CSurfaceLock(const CSurfaceLock&) = delete;
    CSurfaceLock& operator=(const CSurfaceLock&) = delete;

    BYTE* Bits() const { return m_pBits; }
    LONG Pitch() const { return m_nPitch; }
    explicit operator bool() const { return m_pBits != nullptr; }

private:
    IDirectDrawSurface* m_pSurface;
    LONG m_nPitch = 0;
    BYTE* m_pBits;
};
