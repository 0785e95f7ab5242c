#include <gtest/gtest.h>

#include <cstring>

#include "ServerDll.h"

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

// Replaces the start of a function with a jump to another.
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

// The process timer resolution cannot be read back under Wine, so the test
// counts the requests: one at load, its undo at unload.
TEST(ServerTimer, LoadAndUnloadBalanceTheResolutionRequest)
{
    HMODULE winmm = LoadLibraryW(L"winmm.dll");
    ASSERT_NE(nullptr, winmm);
    Redirect(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")), reinterpret_cast<void*>(&CountingBegin));
    Redirect(reinterpret_cast<void*>(GetProcAddress(winmm, "timeEndPeriod")), reinterpret_cast<void*>(&CountingEnd));

    {
        ServerDll dll;
        EXPECT_EQ(1, g_begin);
        EXPECT_EQ(0, g_end);
    }
    EXPECT_EQ(1, g_begin);
    EXPECT_EQ(1, g_end);
}

} // namespace
