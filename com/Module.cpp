/*
 * Implements the DLL's module object. A static pointer to the one instance lets any object take or
 * drop a module lock. Class factories are built on first request under the module lock and cached
 * until the module is destroyed. Registration runs the AppID script, then each class's registry
 * callback, then the type library; unregistration runs them in reverse, and Install undoes a
 * failed registration.
 */
#include "com/Module.h"

#include <cwchar>
#include <new>

#include "com/ClassFactory.h"
#include "com/Registrar.h"
#include "com/Result.h"
#include "com/TypeLib.h"

namespace zav {

// Set by the constructor and cleared by that instance's destructor; LockModule and UnlockModule do
// nothing while it is null.
CDllModule* CDllModule::s_pCurrent = nullptr;

CDllModule::CDllModule(const CClassEntry* classes, size_t classCount, const GUID* libid, const GUID* appId,
                       UINT appIdScript)
    : m_pClasses(classes), m_nClasses(classCount),
      m_ppFactories(new (std::nothrow) IClassFactory*[classCount]()), m_pLibId(libid), m_pAppId(appId),
      m_nAppIdScript(appIdScript)
{
    // The trailing () value-initialises the factory array, so every slot starts null and
    // CachedFactory can tell which classes still need a factory. If either the array or the module
    // lock is missing, GetClassObject answers E_UNEXPECTED.
    m_bInitialised = m_ppFactories && m_cs.IsInitialised();
    s_pCurrent = this;
}

CDllModule::~CDllModule()
{
    if (m_bInitialised) {
        for (size_t i = 0; i < m_nClasses; ++i)
            if (m_ppFactories[i])
                m_ppFactories[i]->Release();
    }
    delete[] m_ppFactories;
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

void CDllModule::LockModule()
{
    if (s_pCurrent)
        s_pCurrent->Lock();
}

void CDllModule::UnlockModule()
{
    if (s_pCurrent)
        s_pCurrent->Unlock();
}

HRESULT CDllModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!m_bInitialised)
        return E_UNEXPECTED;
    for (size_t i = 0; i < m_nClasses; ++i) {
        if (!IsEqualCLSID(clsid, *m_pClasses[i].pclsid))
            continue;
        IClassFactory* factory = CachedFactory(i);
        // The cache keeps the reference taken at creation and QueryInterface adds the caller's, so
        // the factory outlives the returned pointer.
        return factory ? factory->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

IClassFactory* CDllModule::CachedFactory(size_t i)
{
    // Under the lock, two threads asking for the same class at once still get one factory.
    CAutoLock lock(m_cs);
    if (!m_ppFactories[i]) {
        auto* factory = new (std::nothrow) CClassFactory(m_pClasses[i].pfnCreateInstance);
        if (factory) {
            factory->AddRef();
            m_ppFactories[i] = factory;
        }
    }
    return m_ppFactories[i];
}

HRESULT CDllModule::AddCommonRGSReplacements(CRegistrar& registrar)
{
    if (!m_pAppId)
        return S_OK;
    // Braces 2 + hex digits 32 + dashes 4 = 38 characters, plus the terminating null.
    wchar_t appId[39];
    GuidToRegistryString(*m_pAppId, appId);
    return registrar.AddReplacement(L"APPID", appId);
}

HRESULT CDllModule::UpdateRegistryFromResource(UINT id, BOOL bRegister)
{
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(m_hInstance, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, so %MODULE% would name the wrong file.
    if (n == 0 || n == MAX_PATH)
        return E_FAIL;
    CRegistrar registrar;
    registrar.SetPerUser(m_bPerUser);
    ZAV_RETURN_IF_FAILED(registrar.AddReplacement(L"MODULE", path));
    ZAV_RETURN_IF_FAILED(AddCommonRGSReplacements(registrar));
    return bRegister ? registrar.ResourceRegister(m_hInstance, id, L"REGISTRY")
                     : registrar.ResourceUnregister(m_hInstance, id, L"REGISTRY");
}

HRESULT CDllModule::RunAppIdScript(BOOL bRegister)
{
    return m_nAppIdScript ? UpdateRegistryFromResource(m_nAppIdScript, bRegister) : S_OK;
}

HRESULT CDllModule::RegisterTypeLibrary()
{
    return m_pLibId ? RegisterModuleTypeLib(m_hInstance, m_bPerUser) : S_OK;
}

HRESULT CDllModule::UnregisterTypeLibrary()
{
    return m_pLibId ? UnregisterModuleTypeLib(m_hInstance, m_bPerUser) : S_OK;
}

namespace {

// Registration runs in the system's locale, whatever the caller's thread had.
class CSystemLocaleScope
{
public:
    CSystemLocaleScope() : m_saved(::GetThreadLocale()) { ::SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~CSystemLocaleScope() { ::SetThreadLocale(m_saved); }

private:
    LCID m_saved;
};

} // namespace

HRESULT CDllModule::RegisterServer()
{
    CSystemLocaleScope locale;
    // The first failing step stops the rest, and its HRESULT is returned.
    HRESULT hr = RunAppIdScript(TRUE);
    for (size_t i = 0; SUCCEEDED(hr) && i < m_nClasses; ++i)
        hr = m_pClasses[i].pfnUpdateRegistry(TRUE);
    if (SUCCEEDED(hr))
        hr = RegisterTypeLibrary();
    return hr;
}

HRESULT CDllModule::UnregisterServer()
{
    CSystemLocaleScope locale;
    HRESULT hr = S_OK;
    for (size_t i = 0; SUCCEEDED(hr) && i < m_nClasses; ++i)
        hr = m_pClasses[i].pfnUpdateRegistry(FALSE);
    if (SUCCEEDED(hr))
        hr = UnregisterTypeLibrary();
    if (SUCCEEDED(hr))
        hr = RunAppIdScript(FALSE);
    return hr;
}

HRESULT CDllModule::Install(BOOL install, const wchar_t* cmdLine)
{
    // Per-user registration is chosen only by the command line "user", compared without case; the
    // flag is not cleared here.
    if (cmdLine && ::_wcsicmp(cmdLine, L"user") == 0)
        m_bPerUser = true;
    if (!install)
        return UnregisterServer();
    const HRESULT hr = RegisterServer();
    // Unregistering undoes whatever steps had succeeded; its own result is dropped so the caller
    // sees why registration failed.
    if (FAILED(hr))
        UnregisterServer();
    return hr;
}

// Data1 is padded to 8 hex digits, Data2 and Data3 to 4, and each Data4 byte to 2, all in upper
// case.
void GuidToRegistryString(REFGUID g, wchar_t (&text)[39])
{
    ::swprintf(text, 39, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
               g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
               g.Data4[7]);
}

} // namespace zav
