#pragma once

#include "tests/win/fakes/CallHooks.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

#include <atomic>
#include <memory>

// A decoded frame: start time, duration and the index it was read at. Made
// with one reference, owned by the caller. Given hooks, its GetStartTime
// runs the one named "GetStartTime" first.
class FakeVideoSample : public FakeUnknown<IVideoSample>
{
public:
    static FakeVideoSample* Create(int nIndex, double dStart, double dDuration,
                                   std::shared_ptr<FakeLiveCount> live = nullptr,
                                   std::shared_ptr<CallHooks> hooks = nullptr);

    int Index() const { return m_nIndex; }
    double Start() const { return m_dStart.load(); }
    double Duration() const { return m_dDuration.load(); }

    // A frame without pictures or format: the queue reads only its times.
    HRESULT STDMETHODCALLTYPE SendCommand(int, IUnknown*, IUnknown** pp) override { return Refuse(pp); }
    HRESULT STDMETHODCALLTYPE GetVideoFormat(IUnknown** pp) override { return Refuse(pp); }
    HRESULT STDMETHODCALLTYPE GetStartTime(double* p) override;
    HRESULT STDMETHODCALLTYPE SetStartTime(double ms) override { return m_dStart.store(ms), S_OK; }
    HRESULT STDMETHODCALLTYPE GetDuration(double* p) override
    {
        return p ? (*p = m_dDuration.load(), S_OK) : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE SetDuration(double ms) override { return m_dDuration.store(ms), S_OK; }
    HRESULT STDMETHODCALLTYPE GetPlane(int, BYTE** pp) override { return Refuse(pp); }
    HRESULT STDMETHODCALLTYPE GetPitch(int, int* p) override { return (p ? *p = 0 : 0), E_NOTIMPL; }

private:
    template <class T>
    static HRESULT Refuse(T** pp)
    {
        if (pp)
            *pp = nullptr;
        return E_NOTIMPL;
    }

    FakeVideoSample(int nIndex, double dStart, double dDuration, std::shared_ptr<FakeLiveCount> live,
                    std::shared_ptr<CallHooks> hooks);

    const int m_nIndex;
    const std::shared_ptr<CallHooks> m_hooks;
    std::atomic<double> m_dStart;
    std::atomic<double> m_dDuration;
};
