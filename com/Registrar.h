#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace zav {

// Runs registry scripts: a tree of keys under a root (HKCR, HKCU, HKLM, HKU,
// HKCC or their long names), with NoRemove, ForceRemove and Delete flags,
// default values (`= s 'text'`, `= d 'n'`), named values (`val Name = ...`)
// and %NAME% replacements (%% for a literal percent sign).
//
// Register creates what the script names; ForceRemove keys are deleted with
// everything below them first. Unregister deletes every key not marked
// NoRemove, with everything below it.
//
// Per user, keys the script places under the classes root go to
// HKEY_CURRENT_USER\Software\Classes instead.
//
// A whole script is parsed before the registry is touched: a syntax error
// or an unknown %NAME% fails with DISP_E_EXCEPTION and changes nothing.
// A replacement's value is taken literally, never read as script text. A
// registry failure stops the run with its HRESULT_FROM_WIN32; keys that are
// already missing are no failure when unregistering.
class CRegistrar
{
public:
    HRESULT AddReplacement(const wchar_t* name, const wchar_t* value);
    void SetPerUser(bool perUser) { m_bPerUser = perUser; }

    HRESULT StringRegister(const wchar_t* script);
    HRESULT StringUnregister(const wchar_t* script);

    // The script is an 8-bit text resource of the given type in the module.
    HRESULT ResourceRegister(HMODULE module, UINT id, const wchar_t* type);
    HRESULT ResourceUnregister(HMODULE module, UINT id, const wchar_t* type);

private:
    HRESULT Run(const wchar_t* script, bool doRegister);
    HRESULT RunResource(HMODULE module, UINT id, const wchar_t* type, bool doRegister);

    std::vector<std::pair<std::wstring, std::wstring>> m_replacements;
    bool m_bPerUser = false;
};

} // namespace zav
