/*
 * On process attach, stores the instance and initialises imaging; returning FALSE when the module
 * is not initialised fails the load.
 */
#include <windows.h>

#include "companions/CompanionModule.h"
#include "imaging/ImagingInit.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_companionModule.SetInstance(instance);
        imaging::InitImaging();
        return g_companionModule.IsInitialised() ? TRUE : FALSE;
    }
    return TRUE;
}
