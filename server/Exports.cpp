/*
 * The DLL's standard COM entry points, each passing its arguments straight to the global module
 * g_module and returning its result unchanged.
 */
#include <windows.h>

#include "server/ServerModule.h"

STDAPI DllCanUnloadNow()
{
    return g_module.CanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    return g_module.GetClassObject(clsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    return g_module.RegisterServer();
}

STDAPI DllUnregisterServer()
{
    return g_module.UnregisterServer();
}

STDAPI DllInstall(BOOL install, LPCWSTR cmdLine)
{
    return g_module.Install(install, cmdLine);
}
