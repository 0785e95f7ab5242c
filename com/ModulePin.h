#pragma once

#include <windows.h>

namespace zav {

// A reference on the DLL that holds the given code, for a thread that may
// outlive every object of the DLL; it ends with FreeLibraryAndExitThread.
// Null when the code is in the program itself, which never unloads.
inline HMODULE PinCodeModule(const void* code)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(code), &module) ||
        module == ::GetModuleHandleW(nullptr))
        return nullptr;
    HMODULE pinned = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(code), &pinned);
    return pinned;
}

} // namespace zav
