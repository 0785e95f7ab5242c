#pragma once

#include <windows.h>

#include <string>

// The DLL under test, as a host reaches it: by path and by its exports.
std::wstring DllPath();

class ServerDll
{
public:
    ServerDll();
    ~ServerDll();
    ServerDll(const ServerDll&) = delete;
    ServerDll& operator=(const ServerDll&) = delete;

    HMODULE Module() const { return m_module; }
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    HRESULT Install(BOOL install, const wchar_t* cmdLine) const;

private:
    template <class F>
    F Export(const char* name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }

    HMODULE m_module;
};

// Registry form of a GUID, the way registry scripts write it.
std::wstring RegistryForm(REFGUID guid);
