/*
 * Takes whole-surface locks for the views, unlocking at once any lock that gives no memory, and
 * restores lost surfaces.
 */
#include "views/SurfaceLock.h"

BYTE* LockWholeSurface(IDirectDrawSurface* surface, DWORD flags, LONG* pitch)
{
    *pitch = 0;
    // Lock reads dwSize before it fills in the description.
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    if (surface->Lock(nullptr, &desc, flags | DDLOCK_WAIT, nullptr) != DD_OK)
        return nullptr;
    if (!desc.lpSurface) {
        surface->Unlock(nullptr);
        return nullptr;
    }
    *pitch = desc.lPitch;
    return static_cast<BYTE*>(desc.lpSurface);
}

void RestoreIfLost(IDirectDrawSurface* surface)
{
    if (surface && surface->IsLost() != DD_OK)
        surface->Restore();
}
