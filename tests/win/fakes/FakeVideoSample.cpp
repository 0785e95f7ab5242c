/*
 * Builds fake frames and answers their start time, running the shared GetStartTime hook first when
 * the frame was given hooks.
 */
#include "tests/win/fakes/FakeVideoSample.h"

FakeVideoSample* FakeVideoSample::Create(int nIndex, double dStart, double dDuration,
                                         std::shared_ptr<FakeLiveCount> live, std::shared_ptr<CallHooks> hooks)
{
    return new FakeVideoSample(nIndex, dStart, dDuration, std::move(live), std::move(hooks));
}

FakeVideoSample::FakeVideoSample(int nIndex, double dStart, double dDuration,
                                 std::shared_ptr<FakeLiveCount> live, std::shared_ptr<CallHooks> hooks)
    : FakeUnknown(IID_IVideoSample, std::move(live)), m_nIndex(nIndex), m_hooks(std::move(hooks)), m_dStart(dStart),
      m_dDuration(dDuration)
{
}

HRESULT FakeVideoSample::GetStartTime(double* p)
{
    if (m_hooks)
        m_hooks->Run("GetStartTime");
    // A null pointer gives E_POINTER, but only after the hook has run.
    return p ? (*p = m_dStart.load(), S_OK) : E_POINTER;
}
