#pragma once

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <process.h>
#include <utility>

#include <gtest/gtest.h>

#include "tests/win/support/ScopedApartment.h"
#include "tests/win/support/TestSupport.h"

// Runs one function on a thread of its own, inside an apartment of the
// given kind, for "should block / should unblock" checks. Join is bounded so
// that the test can fail on a hang; a thread still running when its owner
// ends turns the hang into the program's failure, since the function it runs
// is about to be destroyed.
class TestThread
{
public:
    explicit TestThread(std::function<void()> body, DWORD apartment = COINIT_MULTITHREADED)
        : m_body(std::move(body)), m_apartment(apartment)
    {
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Proc, this, 0, nullptr));
        if (!m_hThread)
            ADD_FAILURE() << "no test thread";
    }
    ~TestThread()
    {
        if (m_hThread && !Join()) {
            std::fprintf(stderr, "FAILED: a test thread did not end within %lu ms\n",
                         static_cast<unsigned long>(kTestBoundMs));
            std::fflush(stdout);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    // True once the function has returned; false when the bound passed (or
    // the thread could not start).
    bool Join(DWORD boundMs = kTestBoundMs)
    {
        if (!m_hThread)
            return m_joined;
        if (WaitForSingleObject(m_hThread, boundMs) != WAIT_OBJECT_0)
            return false;
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_joined = true;
        return true;
    }

private:
    static unsigned __stdcall Proc(void* p)
    {
        auto* self = static_cast<TestThread*>(p);
        ScopedApartment apartment(self->m_apartment);
        self->m_body();
        return 0;
    }

    std::function<void()> m_body;
    const DWORD m_apartment;
    HANDLE m_hThread = nullptr;
    bool m_joined = false;
};
