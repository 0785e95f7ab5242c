#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "FakeUnknown.h"
#include "zavtarvex5.h"

// A plain object that answers nothing but IUnknown.
using PlainObject = CountedFake<IUnknown>;

// An audio chunk of a given length, without samples.
class FakeChunk final : public CountedFake<IAudioChunk>
{
public:
    explicit FakeChunk(double durationMs) : m_duration(durationMs) {}

    STDMETHODIMP GetStartTime(double* p) override { return *p = 0.0, S_OK; }
    STDMETHODIMP GetDuration(double* p) override { return *p = m_duration, S_OK; }
    STDMETHODIMP GetData(const BYTE** pp, int* bytes) override { return *pp = nullptr, *bytes = 0, S_OK; }
    STDMETHODIMP GetFormat(int* rate, int* channels) override { return *rate = 44100, *channels = 2, S_OK; }

private:
    bool Answers(REFIID riid) const override { return IsEqualIID(riid, IID_IAudioChunk); }
    const double m_duration;
};

// The player's event sink: records each DISPID; an optional action runs
// inside every event, on the player's thread.
class RecordingSink final : public FakeEventSink
{
public:
    RecordingSink() : FakeEventSink(DIID__IQuenda5Events), m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        InitializeCriticalSection(&m_cs);
    }
    ~RecordingSink() override
    {
        CloseHandle(m_event);
        DeleteCriticalSection(&m_cs);
    }

    std::function<void(DISPID)> onEvent;

    std::vector<DISPID> Ids()
    {
        EnterCriticalSection(&m_cs);
        std::vector<DISPID> copy = m_ids;
        LeaveCriticalSection(&m_cs);
        return copy;
    }
    size_t Count(DISPID id)
    {
        size_t n = 0;
        for (DISPID d : Ids())
            n += d == id;
        return n;
    }
    // Waits until `id` has arrived `times` times; false after the bound.
    bool WaitFor(DISPID id, size_t times, DWORD boundMs = 30000)
    {
        const ULONGLONG end = GetTickCount64() + boundMs;
        while (Count(id) < times) {
            if (GetTickCount64() >= end)
                return false;
            WaitForSingleObject(m_event, 20);
        }
        return true;
    }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        EnterCriticalSection(&m_cs);
        m_ids.push_back(id);
        LeaveCriticalSection(&m_cs);
        if (onEvent)
            onEvent(id);
        SetEvent(m_event);
        return S_OK;
    }

private:
    HANDLE m_event;
    CRITICAL_SECTION m_cs;
    std::vector<DISPID> m_ids;
};
