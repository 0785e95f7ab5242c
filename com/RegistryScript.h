#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zav {

// A registry script parsed into a tree, so that a faulty script is refused
// before anything in the registry changes.

struct CRegData
{
    DWORD type = REG_SZ; // REG_SZ, REG_DWORD or REG_BINARY
    std::vector<BYTE> bytes; // as RegSetValueEx takes them (REG_SZ with its null)
};

enum class RegKeyFlag
{
    None,
    NoRemove,
    ForceRemove,
    Delete,
};

struct CRegEntry
{
    bool isValue = false; // a named value (`val`) of the enclosing key
    RegKeyFlag flag = RegKeyFlag::None;
    std::wstring name;
    std::optional<CRegData> data; // the value, or a key's default value
    std::vector<CRegEntry> children;
};

struct CRegRoot
{
    HKEY root = nullptr;
    std::vector<CRegEntry> entries;
};

using RegReplacements = std::vector<std::pair<std::wstring, std::wstring>>;

// Replacement values are taken literally into the token where their %NAME%
// stands: a path with a quote or a blank in it stays one name or value.
// Fails with DISP_E_EXCEPTION on a syntax error or an unknown %NAME%.
HRESULT ParseRegistryScript(const wchar_t* script, const RegReplacements& replacements,
                            std::vector<CRegRoot>& roots);

// Case-insensitive lookup; null when the name was not added.
const std::wstring* FindReplacement(const RegReplacements& replacements, const std::wstring& name);

} // namespace zav
