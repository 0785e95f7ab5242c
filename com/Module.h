#pragma once

#include <windows.h>

#include <cstddef>
#include <new>

#include "com/Lock.h"

namespace zav {

class CRegistrar;

// One creatable class of a server DLL.
struct CClassEntry
{
    const CLSID* pclsid;
    HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
    HRESULT (*pfnCreateInstance)(IUnknown* outer, REFIID riid, void** ppv);
};

// What a server DLL needs of its module: the lock count that keeps it
// loaded, the class factories (made once and cached), registration by
// script and type library, and the per-user switch. Each DLL has exactly one
// instance, a global.
class CDllModule
{
public:
    // libid may be null for a server without a type library; appIdScript 0
    // for one without an AppID script.
    CDllModule(const CClassEntry* classes, size_t classCount, const GUID* libid, const GUID* appId, UINT appIdScript);
    virtual ~CDllModule();
    CDllModule(const CDllModule&) = delete;
    CDllModule& operator=(const CDllModule&) = delete;

    static CDllModule* Current() { return s_pCurrent; }
    static void LockModule();
    static void UnlockModule();

    // False when a lock of the module could not be made: the DLL must
    // refuse to load.
    bool IsInitialised() const { return m_bInitialised; }
    void SetInstance(HINSTANCE instance) { m_hInstance = instance; }

    LONG Lock() { return ::InterlockedIncrement(&m_nLockCount); }
    LONG Unlock() { return ::InterlockedDecrement(&m_nLockCount); }
    LONG GetLockCount() const { return m_nLockCount; }

    // The exports.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    HRESULT CanUnloadNow() const { return m_nLockCount == 0 ? S_OK : S_FALSE; }
    HRESULT RegisterServer();
    HRESULT UnregisterServer();
    HRESULT Install(BOOL install, const wchar_t* cmdLine);

    // For a class's UpdateRegistry: runs one script resource of this DLL
    // with %MODULE% and the common replacements.
    HRESULT UpdateRegistryFromResource(UINT id, BOOL bRegister);

protected:
    // Adds %APPID%; a server may add more.
    virtual HRESULT AddCommonRGSReplacements(CRegistrar& registrar);

private:
    // Class i's factory, made at the first request; null when out of memory.
    IClassFactory* CachedFactory(size_t i);
    HRESULT RegisterTypeLibrary();
    HRESULT UnregisterTypeLibrary();
    HRESULT RunAppIdScript(BOOL bRegister);

    static CDllModule* s_pCurrent;

    const CClassEntry* m_pClasses;
    size_t m_nClasses;
    IClassFactory** m_ppFactories; // cached, one per class, under m_cs
    const GUID* m_pLibId;
    const GUID* m_pAppId;
    UINT m_nAppIdScript;
    HINSTANCE m_hInstance = nullptr;
    volatile LONG m_nLockCount = 0;
    bool m_bPerUser = false;
    bool m_bInitialised = false;
    CCriticalSection m_cs{std::nothrow}; // the module lock; a global cannot throw
};

// Registry form of a GUID: upper case, in braces.
void GuidToRegistryString(REFGUID guid, wchar_t (&text)[39]);

} // namespace zav
