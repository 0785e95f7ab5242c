/*
 * Starts threads that hold their own reference on the DLL containing this code. The reference is
 * taken before the thread exists, travels with the body and argument in a heap block, and is
 * dropped by FreeLibraryAndExitThread as the thread ends.
 */
#include "com/PinnedThread.h"

#include <process.h>

#include <new>

namespace zav {
namespace {

struct CThreadStart
{
    void (*body)(void*);
    void* arg;
    HMODULE module;
};

unsigned __stdcall PinnedThreadProc(void* p)
{
    // The block is copied and freed before the body runs, so nothing is left to free after the
    // body returns.
    const CThreadStart start = *static_cast<CThreadStart*>(p);
    delete static_cast<CThreadStart*>(p);
    start.body(start.arg);
    ::FreeLibraryAndExitThread(start.module, 0);
}

} // namespace

HANDLE StartPinnedThread(void (*body)(void*), void* arg, bool suspended)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&PinnedThreadProc), &module))
        return nullptr;
    auto* start = new (std::nothrow) CThreadStart{body, arg, module};
    if (!start) {
        ::FreeLibrary(module);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const uintptr_t thread =
        ::_beginthreadex(nullptr, 0, &PinnedThreadProc, start, suspended ? CREATE_SUSPENDED : 0, nullptr);
    // The thread never ran, so the block and the DLL reference are released here.
    if (!thread) {
        delete start;
        ::FreeLibrary(module);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(thread);
}

} // namespace zav
