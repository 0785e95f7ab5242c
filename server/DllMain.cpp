#include <windows.h>
#include <mmsystem.h>

#include "imaging/ImagingInit.h"
#include "server/ServerModule.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_module.SetInstance(instance);
        imaging::InitImaging();
        ::timeBeginPeriod(1);
        return g_module.IsInitialised() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        // Also after an attach that returned FALSE: the loader calls us again.
        ::timeEndPeriod(1);
        return TRUE;
    default:
        return TRUE;
    }
}
