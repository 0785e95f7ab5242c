#pragma once

#include <windows.h>

#include <new>

#include "com/Result.h"

namespace zav {

// The one catch at a COM method's boundary: f returns the method's HRESULT;
// a CHResultError becomes its own result and running out of memory
// E_OUTOFMEMORY. Nothing else is thrown by our code.
template <class F>
HRESULT CatchHResult(F&& f) noexcept
{
    try {
        return f();
    } catch (const CHResultError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The quiet catch around a thread body or a teardown step: a failure there
// has nobody to report to, and must not end the process.
template <class F>
void CatchQuietly(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace zav
