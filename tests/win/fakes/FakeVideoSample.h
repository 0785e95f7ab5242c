#pragma once

#include "FakeUnknown.h"
#include "zavtarvex5.h"

#include <atomic>

// A decoded frame: start time, duration and the index it was read at. Made
// with one reference, owned by the caller.
class FakeVideoSample : public FakeUnknown<IVideoSample>
{
public:
    static FakeVideoSample* Create(int nIndex, double dStart, double dDuration,
                                   std::shared_ptr<FakeLiveCount> live = nullptr);

    int Index() const { return m_nIndex; }
    double Start() const { return m_dStart.load(); }
    double Duration() const { return m_dDuration.load(); }

    HRESULT STDMETHODCALLTYPE SendCommand(int code, IUnknown* pIn, IUnknown** ppOut) override;
    HRESULT STDMETHODCALLTYPE GetVideoFormat(IUnknown** ppFormat) override;
    HRESULT STDMETHODCALLTYPE GetStartTime(double* pMs) override;
    HRESULT STDMETHODCALLTYPE SetStartTime(double ms) override;
    HRESULT STDMETHODCALLTYPE GetDuration(double* pMs) override;
    HRESULT STDMETHODCALLTYPE SetDuration(double ms) override;
    HRESULT STDMETHODCALLTYPE GetPlane(int index, BYTE** ppPlane) override;
    HRESULT STDMETHODCALLTYPE GetPitch(int index, int* pPitch) override;

private:
    FakeVideoSample(int nIndex, double dStart, double dDuration,
                    std::shared_ptr<FakeLiveCount> live);

    const int m_nIndex;
    std::atomic<double> m_dStart;
    std::atomic<double> m_dDuration;
};
