#pragma once

#include <windows.h>

#include "com/Result.h"

namespace zav {

// Owns one BSTR, freed when the owner goes.
class CBstr
{
public:
    // Throws CHResultError(E_OUTOFMEMORY) when the string cannot be made.
    explicit CBstr(const wchar_t* text) : m_bstr(::SysAllocString(text))
    {
        if (!m_bstr)
            ThrowHResult(E_OUTOFMEMORY);
    }
    ~CBstr() { ::SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr;
};

} // namespace zav
