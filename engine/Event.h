/*
 * Ties one Win32 event handle to a non-copyable object: it is made in the constructor and closed
 * in the destructor.
 */
#pragma once

#include <windows.h>

#include "com/Result.h"

// An unnamed auto-reset event, not signalled, owned for the object's life.
class CAutoResetEvent
{
public:
    CAutoResetEvent() : m_h(::CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        // A failed creation throws, so no constructed object holds a null handle.
        if (!m_h)
            zav::ThrowLastError();
    }
    ~CAutoResetEvent() { ::CloseHandle(m_h); }
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    HANDLE Get() const { return m_h; }
    void Set() { ::SetEvent(m_h); }
    void Reset() { ::ResetEvent(m_h); }

private:
    const HANDLE m_h;
};
