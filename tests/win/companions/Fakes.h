#pragma once

#include <windows.h>

#include "tests/win/fakes/FakeUnknown.h"
#include "tests/win/fakes/RecordingSink.h"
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
