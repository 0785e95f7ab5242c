#pragma once

#include <unknwn.h>

namespace zav {

// The class factory of one class. The module keeps one cached reference for
// its whole life; every further reference holds a lock on the module, so a
// host that keeps the factory keeps the DLL loaded.
class CClassFactory final : public IClassFactory
{
public:
    using CreateFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

    explicit CClassFactory(CreateFn create) : m_pfnCreate(create) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ~CClassFactory() = default;

    volatile LONG m_dwRef = 0;
    CreateFn m_pfnCreate;
};

} // namespace zav
