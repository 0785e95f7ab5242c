#include "tests/win/fakes/FakeVideoSample.h"

FakeVideoSample* FakeVideoSample::Create(int nIndex, double dStart, double dDuration,
                                         std::shared_ptr<FakeLiveCount> live)
{
    return new FakeVideoSample(nIndex, dStart, dDuration, std::move(live));
}

FakeVideoSample::FakeVideoSample(int nIndex, double dStart, double dDuration,
                                 std::shared_ptr<FakeLiveCount> live)
    : FakeUnknown(IID_IVideoSample, std::move(live)), m_nIndex(nIndex), m_dStart(dStart),
      m_dDuration(dDuration)
{
}
