#pragma once

#include <windows.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

// A host's parameter object: named values of one type each. A getter writes
// only a value of its own type and otherwise leaves the out-value as it was.
// Records each question with the name as the BSTR carried it.
class FakeCmdParams : public FakeUnknown<ICmdParams>
{
public:
    using Value = std::variant<VARIANT_BOOL, int, DWORD, ULONGLONG, double>;
    struct Call
    {
        std::wstring name;
        const char* getter; // "Bool", "Int", "Color", "Int64", "Double"
        int arg;
    };

    static FakeCmdParams* Create(std::map<std::wstring, Value> values, std::shared_ptr<FakeLiveCount> live = nullptr)
    {
        return new FakeCmdParams(std::move(values), std::move(live));
    }

    const std::vector<Call>& Calls() const { return m_calls; }

    HRESULT STDMETHODCALLTYPE GetBoolParam(BSTR name, int arg, VARIANT_BOOL* p) override { return Get("Bool", name, arg, p); }
    HRESULT STDMETHODCALLTYPE GetIntParam(BSTR name, int arg, int* p) override { return Get("Int", name, arg, p); }
    HRESULT STDMETHODCALLTYPE GetColorParam(BSTR name, int arg, DWORD* p) override { return Get("Color", name, arg, p); }
    HRESULT STDMETHODCALLTYPE GetInt64Param(BSTR name, int arg, ULONGLONG* p) override { return Get("Int64", name, arg, p); }
    HRESULT STDMETHODCALLTYPE GetDoubleParam(BSTR name, int arg, double* p) override { return Get("Double", name, arg, p); }

private:
    FakeCmdParams(std::map<std::wstring, Value> values, std::shared_ptr<FakeLiveCount> live)
        : FakeUnknown(IID_ICmdParams, std::move(live)), m_values(std::move(values))
    {
    }

    template <class T>
    HRESULT Get(const char* getter, BSTR name, int arg, T* out)
    {
        const std::wstring key(name, ::SysStringLen(name));
        m_calls.push_back({key, getter, arg});
        const auto it = m_values.find(key);
        if (it == m_values.end() || !std::holds_alternative<T>(it->second))
            return S_FALSE;
        *out = std::get<T>(it->second);
        return S_OK;
    }

    const std::map<std::wstring, Value> m_values;
    std::vector<Call> m_calls; // the caller's thread only
};
