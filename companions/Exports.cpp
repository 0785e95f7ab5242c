/*
 * The four standard COM server entry points of the DLL, each passing straight through to
 * g_companionModule.
 */
#include <windows.h>

#include "companions/CompanionModule.h"

STDAPI DllCanUnloadNow()
{
    return g_companionModule.CanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    return g_companionModule.GetClassObject(clsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    return g_companionModule.RegisterServer();
}

STDAPI DllUnregisterServer()
{
    return g_companionModule.UnregisterServer();
}
