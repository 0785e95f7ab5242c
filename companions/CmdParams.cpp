/*
 * Keeps the named values of one command in a map keyed by the lower-cased name, each value a
 * variant of five types. Every setter builds a variant of its own type and goes through Set, and
 * every getter goes through Get with its out-type. Both fold the name before taking the object
 * lock and touch m_values only under it. The getters' int argument is ignored.
 */
#include "companions/CmdParams.h"

#include <cwctype>

#include "com/Boundary.h"
#include "com/Lock.h"

namespace {

// Lower-cases each character with towlower. The length comes from SysStringLen, so the whole BSTR
// is kept, embedded nulls included: "Width" and "WIDTH" both give "width".
std::wstring Fold(BSTR name)
{
    std::wstring key(name, ::SysStringLen(name));
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(c));
    return key;
}

} // namespace

HRESULT CCmdParams::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_ICmdParams, static_cast<ICmdParams*>(this)},
                                     {&IID_ICmdParamsSetup, static_cast<ICmdParamsSetup*>(this)}});
}

template <class T>
HRESULT CCmdParams::Get(BSTR name, T* out)
{
    if (!out)
        return E_POINTER;
    if (!name)
        return E_INVALIDARG;
    return zav::CatchHResult([&] {
        const std::wstring key = Fold(name);
        zav::CLockGuard<CComObjectRoot> lock(*this);
        const auto it = m_values.find(key);
        // Only the exact stored type answers: after SetIntParam("n", 5), GetInt64Param("n")
        // returns S_FALSE and leaves its out-value as it was.
        if (it == m_values.end() || !std::holds_alternative<T>(it->second))
            return S_FALSE;
        *out = std::get<T>(it->second);
        return S_OK;
    });
}

HRESULT CCmdParams::Set(BSTR name, Value value)
{
    if (!name || ::SysStringLen(name) == 0)
        return E_INVALIDARG;
    return zav::CatchHResult([&] {
        std::wstring key = Fold(name);
        zav::CLockGuard<CComObjectRoot> lock(*this);
        // Replaces value and type together, so a later SetDoubleParam on the same name makes
        // GetIntParam return S_FALSE.
        m_values.insert_or_assign(std::move(key), value);
        return S_OK;
    });
}

STDMETHODIMP CCmdParams::GetBoolParam(BSTR name, int, VARIANT_BOOL* pValue) { return Get(name, pValue); }
STDMETHODIMP CCmdParams::GetIntParam(BSTR name, int, int* pValue) { return Get(name, pValue); }
STDMETHODIMP CCmdParams::GetColorParam(BSTR name, int, DWORD* pColor) { return Get(name, pColor); }
STDMETHODIMP CCmdParams::GetInt64Param(BSTR name, int, ULONGLONG* pValue) { return Get(name, pValue); }
STDMETHODIMP CCmdParams::GetDoubleParam(BSTR name, int, double* pValue) { return Get(name, pValue); }

STDMETHODIMP CCmdParams::SetBoolParam(BSTR name, VARIANT_BOOL value)
{
    // Any nonzero input is stored as VARIANT_TRUE, so a read gives only VARIANT_TRUE or
    // VARIANT_FALSE.
    return Set(name, Value(std::in_place_type<VARIANT_BOOL>, value ? VARIANT_TRUE : VARIANT_FALSE));
}
STDMETHODIMP CCmdParams::SetIntParam(BSTR name, int value) { return Set(name, Value(std::in_place_type<int>, value)); }
STDMETHODIMP CCmdParams::SetColorParam(BSTR name, DWORD color)
{
    return Set(name, Value(std::in_place_type<DWORD>, color));
}
STDMETHODIMP CCmdParams::SetInt64Param(BSTR name, ULONGLONG value)
{
    return Set(name, Value(std::in_place_type<ULONGLONG>, value));
}
STDMETHODIMP CCmdParams::SetDoubleParam(BSTR name, double value)
{
    return Set(name, Value(std::in_place_type<double>, value));
}

STDMETHODIMP CCmdParams::RemoveParam(BSTR name)
{
    if (!name)
        return E_INVALIDARG;
    return zav::CatchHResult([&] {
        const std::wstring key = Fold(name);
        zav::CLockGuard<CComObjectRoot> lock(*this);
        // A name not present, the empty one included, gives S_FALSE.
        return m_values.erase(key) ? S_OK : S_FALSE;
    });
}
