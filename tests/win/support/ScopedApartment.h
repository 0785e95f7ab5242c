#pragma once

#include <objbase.h>
#include <windows.h>

// The calling thread's COM apartment for the holder's life: a fixture or a
// test thread holds one, and leaves only the apartment it entered.
class ScopedApartment
{
public:
    explicit ScopedApartment(DWORD model = COINIT_APARTMENTTHREADED) : m_hr(CoInitializeEx(nullptr, model)) {}
    ~ScopedApartment()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ScopedApartment(const ScopedApartment&) = delete;
    ScopedApartment& operator=(const ScopedApartment&) = delete;

    // S_OK or S_FALSE once inside; a failure when the thread is in another
    // kind of apartment already.
    HRESULT Result() const { return m_hr; }

private:
    const HRESULT m_hr;
};
