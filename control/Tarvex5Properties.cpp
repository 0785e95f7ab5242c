#include "control/Tarvex5.h"

// The host's properties, window notifications and picture data. Those whose
// behaviour has not landed yet answer E_NOTIMPL.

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
