#include "com/TypeLib.h"

#include <oleauto.h>

#include "com/ComPtr.h"
#include "com/Result.h"

// Declared by the platform SDK but missing from mingw-w64's headers; its
// import library has them.
extern "C" {
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* typeLib, OLECHAR* fullPath, OLECHAR* helpDir);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
}

namespace zav {
namespace {

HRESULT LoadModuleTypeLib(HMODULE module, wchar_t (&path)[MAX_PATH], ITypeLib** typeLib)
{
    const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH)
        return E_FAIL;
    return ::LoadTypeLibEx(path, REGKIND_NONE, typeLib);
}

} // namespace

CUserClassesOverride::CUserClassesOverride()
{
    LONG err = ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &m_hUserClasses, nullptr);
    if (err == ERROR_SUCCESS)
        err = ::RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hUserClasses);
    m_hr = HRESULT_FROM_WIN32(err);
}

CUserClassesOverride::~CUserClassesOverride()
{
    if (SUCCEEDED(m_hr))
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (m_hUserClasses)
        ::RegCloseKey(m_hUserClasses);
}

// Per user, the ForUser calls are made with the classes root pointed at the
// user's classes: some platforms (Wine 8 among them) implement them as the
// machine-wide calls, and a per-user registration must leave nothing
// machine-wide.
HRESULT RegisterModuleTypeLib(HMODULE module, bool perUser)
{
    wchar_t path[MAX_PATH];
    CComPtr<ITypeLib> typeLib;
    ZAV_RETURN_IF_FAILED(LoadModuleTypeLib(module, path, &typeLib));
    if (!perUser)
        return ::RegisterTypeLib(typeLib, path, nullptr);
    CUserClassesOverride redirect;
    ZAV_RETURN_IF_FAILED(redirect.Result());
    return RegisterTypeLibForUser(typeLib, path, nullptr);
}

HRESULT UnregisterModuleTypeLib(HMODULE module, bool perUser)
{
    wchar_t path[MAX_PATH];
    CComPtr<ITypeLib> typeLib;
    ZAV_RETURN_IF_FAILED(LoadModuleTypeLib(module, path, &typeLib));
    TLIBATTR* attr = nullptr;
    ZAV_RETURN_IF_FAILED(typeLib->GetLibAttr(&attr));
    const TLIBATTR a = *attr;
    typeLib->ReleaseTLibAttr(attr);
    if (!perUser)
        return ::UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
    CUserClassesOverride redirect;
    ZAV_RETURN_IF_FAILED(redirect.Result());
    return UnRegisterTypeLibForUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
}

} // namespace zav
