/*
 * Loads the DLL under test from its build path and calls its exports by name. The module is loaded
 * in the constructor and freed in the destructor, and each export is looked up at the moment it is
 * called.
 */
#include "tests/win/server/ServerDll.h"

#include <gtest/gtest.h>

std::wstring DllPath()
{
    // Wine maps the Unix root on drive Z:.
    std::string unix = ZAV_DLL_PATH;
    std::wstring path = L"Z:";
    // For example, /opt/x.dll becomes Z:\opt\x.dll.
    for (char c : unix)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

ServerDll::ServerDll() : m_module(LoadLibraryW(DllPath().c_str()))
{
    EXPECT_NE(nullptr, m_module) << GetLastError();
}

ServerDll::~ServerDll()
{
    if (m_module)
        FreeLibrary(m_module);
}

HRESULT ServerDll::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const
{
    return Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(clsid, riid, ppv);
}

HRESULT ServerDll::CanUnloadNow() const
{
    return Export<HRESULT(WINAPI*)()>("DllCanUnloadNow")();
}

HRESULT ServerDll::Install(BOOL install, const wchar_t* cmdLine) const
{
    return Export<HRESULT(WINAPI*)(BOOL, const wchar_t*)>("DllInstall")(install, cmdLine);
}

std::wstring RegistryForm(REFGUID guid)
{
    wchar_t text[40] = {};
    // Forty wide characters hold the 38-character braced form and its terminator.
    StringFromGUID2(guid, text, 40);
    return text;
}
