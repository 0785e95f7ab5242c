/*
 * Applies registry scripts to the registry. The parser first turns the whole script into roots
 * holding trees of entries; RegisterEntries or UnregisterEntries then walk each tree recursively,
 * with CRegKey holding one open key per level. Replacements gathered by AddReplacement go to the
 * parser, and per-user runs swap the classes root for the current user's Software\Classes key.
 * Resource scripts are converted from the ANSI code page to wide text before parsing.
 */
#include "com/Registrar.h"

#include "com/Boundary.h"
#include "com/RegistryScript.h"
#include "com/Result.h"

namespace zav {

namespace {

constexpr REGSAM kKeyAccess = KEY_READ | KEY_WRITE;

// Owns an opened key; predefined roots are borrowed, never closed.
class CRegKey
{
public:
    CRegKey() = default;
    // Wraps a predefined root without owning it, so the destructor leaves it open.
    explicit CRegKey(HKEY root) : m_hKey(root) {}
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey()
    {
        if (m_bOwned)
            ::RegCloseKey(m_hKey);
    }

    HKEY Get() const { return m_hKey; }

    LONG Create(HKEY parent, const wchar_t* name)
    {
        HKEY key = nullptr;
        // RegCreateKeyExW opens a key that already exists, so registering twice reuses keys
        // instead of failing.
        const LONG err = ::RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, kKeyAccess,
                                           nullptr, &key, nullptr);
        if (err == ERROR_SUCCESS)
            Own(key);
        return err;
    }

    LONG Open(HKEY parent, const wchar_t* name)
    {
        HKEY key = nullptr;
        const LONG err = ::RegOpenKeyExW(parent, name, 0, kKeyAccess, &key);
        if (err == ERROR_SUCCESS)
            Own(key);
        return err;
    }

private:
    void Own(HKEY key)
    {
        m_hKey = key;
        m_bOwned = true;
    }

    HKEY m_hKey = nullptr;
    bool m_bOwned = false;
};

// Both codes mean the key or value is already gone, which unregistering treats as done.
bool IsMissing(LONG err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

HRESULT FromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err); }

// Removes a key with everything below it; a key that is not there is
// already removed.
HRESULT DeleteKeyTree(HKEY parent, const std::wstring& name)
{
    const LONG err = ::RegDeleteTreeW(parent, name.c_str());
    return IsMissing(err) ? S_OK : FromWin32(err);
}

HRESULT SetValue(HKEY key, const wchar_t* name, const CRegData& data)
{
    return FromWin32(::RegSetValueExW(key, name, 0, data.type, data.bytes.data(),
                                      static_cast<DWORD>(data.bytes.size())));
}

HRESULT RegisterEntries(HKEY parent, const std::vector<CRegEntry>& entries)
{
    for (const CRegEntry& entry : entries) {
        if (entry.isValue) {
            ZAV_RETURN_IF_FAILED(SetValue(parent, entry.name.c_str(), *entry.data));
            continue;
        }
        // ForceRemove clears the old key so that stale values and subkeys do not survive; Delete
        // clears it and stops, since the parser allows it no data and no body.
        if (entry.flag == RegKeyFlag::Delete || entry.flag == RegKeyFlag::ForceRemove)
            ZAV_RETURN_IF_FAILED(DeleteKeyTree(parent, entry.name));
        if (entry.flag == RegKeyFlag::Delete)
            continue;
        CRegKey key;
        ZAV_RETURN_IF_FAILED(FromWin32(key.Create(parent, entry.name.c_str())));
        // Key data is the key's default value, written under a null name.
        if (entry.data)
            ZAV_RETURN_IF_FAILED(SetValue(key.Get(), nullptr, *entry.data));
        ZAV_RETURN_IF_FAILED(RegisterEntries(key.Get(), entry.children));
    }
    return S_OK;
}

HRESULT UnregisterEntries(HKEY parent, const std::vector<CRegEntry>& entries)
{
    for (const CRegEntry& entry : entries) {
        if (entry.isValue) {
            const LONG err = ::RegDeleteValueW(parent, entry.name.c_str());
            if (!IsMissing(err))
                ZAV_RETURN_IF_FAILED(FromWin32(err));
            continue;
        }
        switch (entry.flag) {
        case RegKeyFlag::Delete:
            break; // only acts when registering
        // NoRemove keeps the key itself but still removes what the script placed below it; a
        // missing key means there is nothing below to remove.
        case RegKeyFlag::NoRemove: {
            CRegKey key;
            const LONG err = key.Open(parent, entry.name.c_str());
            if (IsMissing(err))
                break;
            ZAV_RETURN_IF_FAILED(FromWin32(err));
            ZAV_RETURN_IF_FAILED(UnregisterEntries(key.Get(), entry.children));
            break;
        }
        case RegKeyFlag::None:
        case RegKeyFlag::ForceRemove:
            // The whole key goes, including anything under it that the script did not name.
            ZAV_RETURN_IF_FAILED(DeleteKeyTree(parent, entry.name));
            break;
        }
    }
    return S_OK;
}

constexpr wchar_t kUserClasses[] = L"Software\\Classes";

} // namespace

HRESULT CRegistrar::AddReplacement(const wchar_t* name, const wchar_t* value)
{
    // A name containing a percent sign could never be matched, because the tokenizer ends a name
    // at the first percent sign.
    if (!name || !value || !*name || wcschr(name, L'%'))
        return E_INVALIDARG;
    return CatchHResult([&] {
        for (auto& r : m_replacements) {
            // Names compare without case, as FindReplacement looks them up, so adding a name a
            // second time replaces its value.
            if (::CompareStringOrdinal(r.first.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL) {
                r.second = value;
                return S_OK;
            }
        }
        m_replacements.emplace_back(name, value);
        return S_OK;
    });
}

HRESULT CRegistrar::StringRegister(const wchar_t* script) { return Run(script, true); }

HRESULT CRegistrar::StringUnregister(const wchar_t* script) { return Run(script, false); }

HRESULT CRegistrar::ResourceRegister(HMODULE module, UINT id, const wchar_t* type)
{
    return RunResource(module, id, type, true);
}

HRESULT CRegistrar::ResourceUnregister(HMODULE module, UINT id, const wchar_t* type)
{
    return RunResource(module, id, type, false);
}

HRESULT CRegistrar::Run(const wchar_t* script, bool doRegister)
{
    std::vector<CRegRoot> roots;
    ZAV_RETURN_IF_FAILED(ParseRegistryScript(script, m_replacements, roots));
    for (const CRegRoot& root : roots) {
        // An empty root changes nothing, so a per-user run does not even create Software\Classes
        // for it.
        if (root.entries.empty())
            continue;
        CRegKey key(root.root);
        if (m_bPerUser && root.root == HKEY_CLASSES_ROOT) {
            const LONG err = doRegister ? key.Create(HKEY_CURRENT_USER, kUserClasses)
                                        : key.Open(HKEY_CURRENT_USER, kUserClasses);
            // When unregistering per user with no Software\Classes key, there is nothing to remove
            // under this root.
            if (!doRegister && IsMissing(err))
                continue;
            ZAV_RETURN_IF_FAILED(FromWin32(err));
        }
        ZAV_RETURN_IF_FAILED(doRegister ? RegisterEntries(key.Get(), root.entries)
                                        : UnregisterEntries(key.Get(), root.entries));
    }
    return S_OK;
}

HRESULT CRegistrar::RunResource(HMODULE module, UINT id, const wchar_t* type, bool doRegister)
{
    if (!type)
        return E_INVALIDARG;
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!info)
        return HResultFromLastError();
    const DWORD size = ::SizeofResource(module, info);
    HGLOBAL loaded = ::LoadResource(module, info);
    const char* text = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    if (!text)
        return HResultFromLastError();
    // MultiByteToWideChar fails on a zero length, so an empty resource goes straight to Run as an
    // empty script.
    if (size == 0)
        return Run(L"", doRegister);
    return CatchHResult([&] {
        // The text carries no terminating null; the converted copy does.
        const int length = ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), nullptr, 0);
        if (length <= 0)
            return HResultFromLastError();
        // The string holds exactly length characters; its own terminator supplies the null that
        // the parser stops on.
        std::wstring script(static_cast<size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), script.data(), length);
        return Run(script.c_str(), doRegister);
    });
}

} // namespace zav
