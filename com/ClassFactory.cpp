/*
 * Serves one class's factory: CreateInstance passes to the function given at construction, and the
 * reference count and LockServer drive the module's lock count.
 */
#include "com/ClassFactory.h"

#include "com/Module.h"
#include "com/ObjectRoot.h"

namespace zav {

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    return QueryInterfaceTable(riid, ppv, {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}});
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    const LONG n = ::InterlockedIncrement(&m_dwRef);
    // Only the step from 1 to 2, past the module's cached reference, takes a module lock.
    if (n == 2)
        CDllModule::LockModule();
    return static_cast<ULONG>(n);
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    const LONG n = ::InterlockedDecrement(&m_dwRef);
    // Back to the cached reference alone: that lock goes.
    if (n == 1)
        CDllModule::UnlockModule();
    else if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    return m_pfnCreate(outer, riid, ppv);
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
    if (lock)
        CDllModule::LockModule();
    else
        CDllModule::UnlockModule();
    return S_OK;
}

} // namespace zav
