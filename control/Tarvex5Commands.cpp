#include "control/Tarvex5.h"

// The interface methods. Those whose behaviour has not landed yet answer
// E_NOTIMPL.

namespace {

template <class T>
HRESULT HandOut(T* p, IUnknown** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    if (p)
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pp));
    return S_OK;
}

} // namespace

HRESULT CTarvex5::StartPlayAt(double, double, VARIANT_BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTarvex5::SendCommandEx(ULONGLONG, IUnknown*, IUnknown** pOutInfo)
{
    if (pOutInfo)
        *pOutInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTarvex5::get_WindowHandle(ULONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::put_WindowHandle(ULONGLONG) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::get_videoFormat(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::put_videoFormat(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::get_audioFormat(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::put_audioFormat(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::get_videoTransform(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::get_audioTransform(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::get_dataTransform(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::SendData(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::ReceiveData(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::RedrawData() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::OnPaint() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::OnSize() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::OnMove() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::OnDisplayChange() { return E_NOTIMPL; }

STDMETHODIMP CTarvex5::get_AudioPlayer(IUnknown** pAudioPlayer)
{
    zav::CAutoLock lock(m_cs);
    return HandOut(m_spAudioPlayer.Get(), pAudioPlayer);
}

STDMETHODIMP CTarvex5::get_mediaSrc(IUnknown** pMediaSrc)
{
    zav::CAutoLock lock(m_cs);
    return HandOut(m_spMediaSrc.Get(), pMediaSrc);
}

STDMETHODIMP CTarvex5::put_mediaSrc(IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CTarvex5::get_State(long* pVal)
{
    if (!pVal)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *pVal = m_queue.GetState();
    return S_OK;
}

STDMETHODIMP CTarvex5::get_CurrentTime(double* Time)
{
    if (!Time)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *Time = m_dCurrentTime;
    return S_OK;
}

STDMETHODIMP CTarvex5::StartPlay(VARIANT_BOOL) { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::PausePlay() { return E_NOTIMPL; }

// Without the control's lock: the playback thread may need the host's
// thread to go on while it ends its pass.
STDMETHODIMP CTarvex5::StopPlay()
{
    if (m_queue.GetState() == 0)
        return S_OK;
    m_bBreak.exchange(1);
    while (m_queue.GetState() == 1) {
        ::Sleep(50);
        m_bBreak.exchange(1);
    }
    m_bVideoOn.exchange(0);
    m_bAudioOn.exchange(0);
    m_queue.Stop();
    m_dCurrentTime = 0.0;
    m_queue.SetState(0);
    try {
        PostEvent(2);
    } catch (const zav::CHResultError& e) {
        return e.hr;
    }
    return S_OK;
}

STDMETHODIMP CTarvex5::PrevFrame() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::NextFrame() { return E_NOTIMPL; }
STDMETHODIMP CTarvex5::Seek(double) { return E_NOTIMPL; }
