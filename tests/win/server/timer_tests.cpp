#include <gtest/gtest.h>

#include <cstring>

#include "tests/win/server/ServerDll.h"

namespace {

volatile LONG g_begin = 0;
volatile LONG g_end = 0;

UINT WINAPI CountingBegin(UINT period)
{
    if (period == 1)
        InterlockedIncrement(&g_begin);
    return 0;
}

UINT WINAPI CountingEnd(UINT period)
{
    if (period == 1)
        InterlockedIncrement(&g_end);
    return 0;
}

// Replaces the start of a function with a jump to another: the DLL asks
// for the resolution while it loads, before any import of it can be patched.
void Redirect(void* from, void* to)
{
    unsigned char jump[12] = {0x48, 0xB8}; // mov rax, imm64; jmp rax
    std::memcpy(jump + 2, &to, sizeof(to));
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(from, sizeof(jump), PAGE_EXECUTE_READWRITE, &old));
    std::memcpy(from, jump, sizeof(jump));
    VirtualProtect(from, sizeof(jump), old, &old);
    FlushInstructionCache(GetCurrentProcess(), from, sizeof(jump));
}

void CountTimerRequests()
{
    // Each test case runs in a process of its own (ctest): the DLL must not
    // have been loaded before.
    ASSERT_EQ(nullptr, GetModuleHandleW(L"zavtarvex5.dll"));
    g_begin = 0;
    g_end = 0;
    HMODULE winmm = LoadLibraryW(L"winmm.dll");
    ASSERT_NE(nullptr, winmm);
    Redirect(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")), reinterpret_cast<void*>(&CountingBegin));
    Redirect(reinterpret_cast<void*>(GetProcAddress(winmm, "timeEndPeriod")), reinterpret_cast<void*>(&CountingEnd));
}

// While set, every critical section fails to initialise: the module of a
// DLL loaded then cannot be made.
volatile bool g_refuseLocks = false;

BOOL WINAPI RefusingInitLock(CRITICAL_SECTION* cs, DWORD spin)
{
    if (g_refuseLocks) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return InitializeCriticalSectionEx(cs, spin, 0);
}

// The process timer resolution cannot be read back under Wine, so the test
// counts the requests: one at load, its undo at unload.
TEST(ServerTimer, LoadAndUnloadBalanceTheResolutionRequest)
{
    CountTimerRequests();
    {
        ServerDll dll;
        EXPECT_EQ(1, g_begin);
        EXPECT_EQ(0, g_end);
    }
    EXPECT_EQ(1, g_begin);
    EXPECT_EQ(1, g_end);
}

TEST(ServerTimer, RefusedLoadUndoesItsRequest)
{
    CountTimerRequests();
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    Redirect(reinterpret_cast<void*>(GetProcAddress(kernel32, "InitializeCriticalSectionAndSpinCount")),
             reinterpret_cast<void*>(&RefusingInitLock));

    g_refuseLocks = true;
    HMODULE dll = LoadLibraryW(DllPath().c_str());
    const DWORD error = GetLastError();
    g_refuseLocks = false;
    EXPECT_EQ(nullptr, dll);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), error);
    EXPECT_EQ(1, g_begin);
    EXPECT_EQ(1, g_end);
}

} // namespace
