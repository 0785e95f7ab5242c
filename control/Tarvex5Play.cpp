#include "com/Boundary.h"
#include "control/Tarvex5.h"
#include "resources/InterfaceCodes.h"

// The play commands and the play state. Those whose behaviour has not
// landed yet answer E_NOTIMPL.

HRESULT CTarvex5::StartPlayAt(double, double, VARIANT_BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTarvex5::get_State(long* pVal)
{
    if (!pVal)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *pVal = static_cast<long>(m_queue.GetState());
    return S_OK;
}

STDMETHODIMP CTarvex5::get_CurrentTime(double* Time)
{
    if (!Time)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *Time = m_dCurrentTime.load();
    return S_OK;
}

STDMETHODIMP CTarvex5::StartPlay(VARIANT_BOOL) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::PausePlay() { return E_NOTIMPL; }

// Without the control's lock: the playback thread may need the host's
// thread to go on while it ends its pass.
STDMETHODIMP CTarvex5::StopPlay()
{
    if (m_queue.GetState() == PlayState::Stopped)
        return S_OK;
    m_bBreak.store(true);
    while (m_queue.GetState() == PlayState::Playing) {
        ::Sleep(50);
        m_bBreak.store(true);
    }
    m_bVideoOn.store(false);
    m_bAudioOn.store(false);
    m_queue.Stop();
    m_dCurrentTime.store(0.0);
    m_queue.SetState(PlayState::Stopped);
    return zav::CatchHResult([&] {
        PostEvent(kDispOnChangeState);
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::PrevFrame() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::NextFrame() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::Seek(double) { return E_NOTIMPL; }
