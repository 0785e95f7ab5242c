#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <variant>

#include "com/ObjectRoot.h"
#include "zavtarvex5.h"

// Named parameters of one command. Each name holds one typed value; a getter
// answers only for a name holding a value of its own type and otherwise
// leaves the out-value as it was (S_FALSE). Names match without regard to
// case.
class CCmdParams : public zav::CComObjectRoot, public ICmdParams, public ICmdParamsSetup
{
public:
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    // ICmdParams
    STDMETHODIMP GetBoolParam(BSTR name, int reserved, VARIANT_BOOL* pValue) override;
    STDMETHODIMP GetIntParam(BSTR name, int reserved, int* pValue) override;
    STDMETHODIMP GetColorParam(BSTR name, int reserved, DWORD* pColor) override;
    STDMETHODIMP GetInt64Param(BSTR name, int reserved, ULONGLONG* pValue) override;
    STDMETHODIMP GetDoubleParam(BSTR name, int reserved, double* pValue) override;

    // ICmdParamsSetup
    STDMETHODIMP SetBoolParam(BSTR name, VARIANT_BOOL value) override;
    STDMETHODIMP SetIntParam(BSTR name, int value) override;
    STDMETHODIMP SetColorParam(BSTR name, DWORD color) override;
    STDMETHODIMP SetInt64Param(BSTR name, ULONGLONG value) override;
    STDMETHODIMP SetDoubleParam(BSTR name, double value) override;
    STDMETHODIMP RemoveParam(BSTR name) override;

private:
    using Value = std::variant<VARIANT_BOOL, int, DWORD, ULONGLONG, double>;

    template <class T>
    HRESULT Get(BSTR name, T* out);
    HRESULT Set(BSTR name, Value value);

    std::map<std::wstring, Value> m_values; // by folded name; under the object lock
};
