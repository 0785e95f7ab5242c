#include "FakeVideoSample.h"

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

HRESULT FakeVideoSample::SendCommand(int, IUnknown*, IUnknown** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    return E_NOTIMPL;
}

HRESULT FakeVideoSample::GetVideoFormat(IUnknown** ppFormat)
{
    if (ppFormat)
        *ppFormat = nullptr;
    return E_NOTIMPL;
}

HRESULT FakeVideoSample::GetStartTime(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    *pMs = m_dStart.load();
    return S_OK;
}

HRESULT FakeVideoSample::SetStartTime(double ms)
{
    m_dStart.store(ms);
    return S_OK;
}

HRESULT FakeVideoSample::GetDuration(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    *pMs = m_dDuration.load();
    return S_OK;
}

HRESULT FakeVideoSample::SetDuration(double ms)
{
    m_dDuration.store(ms);
    return S_OK;
}

HRESULT FakeVideoSample::GetPlane(int, BYTE** ppPlane)
{
    if (ppPlane)
        *ppPlane = nullptr;
    return E_NOTIMPL;
}

HRESULT FakeVideoSample::GetPitch(int, int* pPitch)
{
    if (pPitch)
        *pPitch = 0;
    return E_NOTIMPL;
}
