#pragma once

#include <windows.h>

namespace zav {

// Registers the type library in the module's resources (TYPELIB 1), machine
// wide or for the current user only.
HRESULT RegisterModuleTypeLib(HMODULE module, bool perUser);
HRESULT UnregisterModuleTypeLib(HMODULE module, bool perUser);

// Points HKEY_CLASSES_ROOT of this process at the user's classes while it
// lives.
class CUserClassesOverride
{
public:
    CUserClassesOverride();
    ~CUserClassesOverride();
    CUserClassesOverride(const CUserClassesOverride&) = delete;
    CUserClassesOverride& operator=(const CUserClassesOverride&) = delete;
    HRESULT Result() const { return m_hr; }

private:
    HKEY m_hUserClasses = nullptr;
    HRESULT m_hr;
};

} // namespace zav
