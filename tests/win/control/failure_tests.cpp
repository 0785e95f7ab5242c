#include <process.h>

#include "tests/win/control/ControlFixture.h"
#include "tests/win/support/ImportPatch.h"

namespace {

// Calls pass through until the countdown reaches 0; from then on they fail
// as the system does when it runs out of memory.
LONG g_countdown = -1;

// A negative countdown never fails. For example, with a countdown of 2, calls one and two bring it
// to 1 and 0 and pass, and call three takes it to -1 and fails, as does every later call. The
// decrement is interlocked so calls from any thread share one count.
bool NextCallFails()
{
    return g_countdown >= 0 && InterlockedDecrement(&g_countdown) < 0;
}

using CreateEventFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR);
CreateEventFn g_createEvent = nullptr;

HANDLE WINAPI FailingCreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCWSTR name)
{
    if (NextCallFails()) {
        // The last error is set as the system sets it, so the creator reads the same code.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return g_createEvent(sa, manual, initial, name);
}

using BeginThreadFn = uintptr_t(__cdecl*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*);
BeginThreadFn g_beginThread = nullptr;

uintptr_t __cdecl FailingBeginThread(void* sa, unsigned stack, unsigned(__stdcall* proc)(void*), void* arg,
                                     unsigned flags, unsigned* id)
{
    if (NextCallFails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return g_beginThread(sa, stack, proc, arg, flags, id);
}

using InitLockFn = BOOL(WINAPI*)(LPCRITICAL_SECTION, DWORD);
InitLockFn g_initLock = nullptr;

BOOL WINAPI FailingInitLock(LPCRITICAL_SECTION cs, DWORD spin)
{
    if (NextCallFails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return g_initLock(cs, spin);
}

struct FailurePoint
{
    const char* name;
    const char* dll;
    const char* function;
    void* stand_in;
    void** original;
    // The test tries each countdown from 0 up to and including this bound.
    int calls; // how many calls the creation makes at most
};

class ControlFailureTest : public ControlTest, public ::testing::WithParamInterface<FailurePoint>
{
};

// Whichever lock, event or thread cannot be made, creation fails with an
// error and leaves nothing behind: no thread, no reference, no module lock.
TEST_P(ControlFailureTest, CreationFailsCleanlyAtEveryPoint)
{
    const FailurePoint& p = GetParam();
    ImportPatch patch(p.dll, p.function, p.stand_in);
    ASSERT_TRUE(patch.Found()) << p.function;
    *p.original = patch.Original();

    int failures = 0;
    for (int k = 0; k <= p.calls; ++k) {
        auto player = NewPlayer(true);
        // The registration answers CLSID_Quenda5 with the fake player, so creation connects to it.
        ClassRegistration registration(CLSID_Quenda5, AnswerWith(player));
        g_countdown = k;
        ITarvex5* control = nullptr;
        const HRESULT hr = zav::CreateComObject<CTarvex5>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&control));
        // Reset at once so Release and the next try are not failed.
        g_countdown = -1;
        if (FAILED(hr)) {
            ++failures;
            EXPECT_EQ(nullptr, control);
            // The system's mapped error and E_OUTOFMEMORY are both accepted here.
            EXPECT_TRUE(hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) || hr == E_OUTOFMEMORY) << std::hex << hr;
        } else {
            ASSERT_NE(nullptr, control);
            EXPECT_EQ(0u, control->Release());
        }
        EXPECT_EQ(0, TestModule().GetLockCount()) << "failing call " << k;
        // One means only the test's own reference remains.
        EXPECT_EQ(1u, player->RefCount()) << "failing call " << k;
        EXPECT_EQ(nullptr, player->Sink());
    }
    // Countdowns past creation's last failable call let it succeed, so at least three of the tries
    // must fail.
    EXPECT_GE(failures, 3) << "every one of the creation's calls can fail";
}

INSTANTIATE_TEST_SUITE_P(Points, ControlFailureTest,
                         ::testing::Values(FailurePoint{"Events", "kernel32.dll", "CreateEventW",
                                                        reinterpret_cast<void*>(&FailingCreateEvent),
                                                        reinterpret_cast<void**>(&g_createEvent), 12},
                                           FailurePoint{"Locks", "kernel32.dll",
                                                        "InitializeCriticalSectionAndSpinCount",
                                                        reinterpret_cast<void*>(&FailingInitLock),
                                                        reinterpret_cast<void**>(&g_initLock), 24},
                                           FailurePoint{"Threads", "msvcrt.dll", "_beginthreadex",
                                                        reinterpret_cast<void*>(&FailingBeginThread),
                                                        reinterpret_cast<void**>(&g_beginThread), 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The object's own lock is the first made; the creator reports its failure
// as running out of memory, whatever the system's error.
TEST_F(ControlTest, AnObjectLockThatCannotBeMadeFailsCreationWithOutOfMemory)
{
    ImportPatch patch("kernel32.dll", "InitializeCriticalSectionAndSpinCount",
                      reinterpret_cast<void*>(&FailingInitLock));
    ASSERT_TRUE(patch.Found());
    g_initLock = reinterpret_cast<InitLockFn>(patch.Original());
    auto player = NewPlayer(true);
    ClassRegistration registration(CLSID_Quenda5, AnswerWith(player));
    // Zero fails the very first lock initialisation.
    g_countdown = 0;
    // Set non-null so the test can see the failed creation clear it.
    auto* control = reinterpret_cast<ITarvex5*>(0xdeadbeefULL);
    const HRESULT hr = zav::CreateComObject<CTarvex5>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&control));
    g_countdown = -1;
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(nullptr, control);
    EXPECT_EQ(0, TestModule().GetLockCount());
    EXPECT_EQ(1u, player->RefCount());
}

} // namespace
