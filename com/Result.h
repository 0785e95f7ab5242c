#pragma once

#include <windows.h>

namespace zav {

// Failures that cannot be returned where they happen (a lock or a queue that
// cannot be made) travel as this exception up to the COM boundary, where they
// become the method's result.
struct CHResultError
{
    HRESULT hr;
};

[[noreturn]] inline void ThrowHResult(HRESULT hr) { throw CHResultError{hr}; }

[[noreturn]] inline void ThrowLastError()
{
    const DWORD err = ::GetLastError();
    ThrowHResult(err ? HRESULT_FROM_WIN32(err) : E_OUTOFMEMORY);
}

inline HRESULT HResultFromLastError()
{
    const DWORD err = ::GetLastError();
    return err ? HRESULT_FROM_WIN32(err) : E_FAIL;
}

} // namespace zav

#define ZAV_RETURN_IF_FAILED(expr)                                                                 \
    do {                                                                                           \
        const HRESULT zav_hr_ = (expr);                                                            \
        if (FAILED(zav_hr_))                                                                       \
            return zav_hr_;                                                                        \
    } while (0)
