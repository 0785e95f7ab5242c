#include "com/Boundary.h"
#include "control/ControlErrors.h"
#include "control/Tarvex5.h"
#include "views/HostWindow.h"

// The host's properties, window notifications and picture data. Each but
// the window notifications takes the main lock for its whole duration, and
// reads m_pView under it, as every replacement of the view holds it too.
// The notifications come from the window's thread, which must not wait
// behind a play command: they validate the window with no lock held, then
// take only m_csViewSetup, which the changes of window and format here hold
// around their view calls, and reach the view through CurrentView. A null
// out-pointer gives E_POINTER and changes nothing.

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

// An independent copy of a format override, handed out as the format
// interface; the override itself never leaves the control.
template <class TFormat>
HRESULT HandOutClone(TFormat* format, REFIID iid, IUnknown** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    if (!format)
        return S_OK;
    zav::CComPtr<IUnknown> copy;
    format->Clone(&copy);
    if (copy)
        copy->QueryInterface(iid, reinterpret_cast<void**>(pp));
    return S_OK;
}

// Lets go of what the member held and keeps the object's iid interface, or
// nothing when the object has none.
template <class T>
void KeepAs(zav::CComPtr<T>& member, IUnknown* object, REFIID iid)
{
    member.Release();
    if (object)
        member.QueryFrom(object, iid);
}

// The view's window and format are set: open it for them.
HRESULT OpenView(CVideoView& view)
{
    if (!view.IsValid())
        return ReportInvalidArgument();
    return view.Open() ? S_OK : ReportVideoFormatUnsupported();
}

} // namespace

// Window notifications reach only a view with a live window. One that
// paints validates the window first, with no lock held: BeginPaint runs the
// host's window procedure (WM_ERASEBKGND), which may call any method here
// while another thread's command holds the main lock and waits for the
// view. The view then paints under the locks through a DC of its own.
HRESULT CTarvex5::ForwardToValidView(void (CVideoView::*notify)(), bool paint)
{
    return zav::CatchHResult([&] {
        if (const zav::CRefPtr<CVideoView> view = CurrentView(); view && (paint || view->PaintsOnWindowChange()))
            ValidateHostWindow(view->GetWindowHandle());
        const zav::CAutoLock setup(m_csViewSetup);
        const zav::CRefPtr<CVideoView> view = CurrentView();
        if (view && view->IsValid())
            (view.Get()->*notify)();
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::get_WindowHandle(ULONGLONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *pVal = 0;
    if (m_pView)
        *pVal = reinterpret_cast<ULONGLONG>(m_pView->GetWindowHandle());
    return S_OK;
}

STDMETHODIMP CTarvex5::put_WindowHandle(ULONGLONG newVal)
{
    zav::CAutoLock lock(m_cs);
    if (!m_pView)
        return ReportVideoFormatUnsupported();
    return zav::CatchHResult([&] {
        const zav::CAutoLock setup(m_csViewSetup);
        if (newVal) {
            m_pView->SetWindowHandle(reinterpret_cast<HWND>(newVal));
            m_pView->SetBackgroundColor(m_clrBackground);
            return OpenView(*m_pView);
        }
        const BOOL closed = m_pView->Close(TRUE);
        m_pView->SetWindowHandle(nullptr);
        return closed ? S_OK : ReportVideoFormatUnsupported();
    });
}

STDMETHODIMP CTarvex5::get_videoFormat(IUnknown** pVideoFormat)
{
    zav::CAutoLock lock(m_cs);
    return HandOutClone(m_spVideoFormat.Get(), IID_IVideoFormat, pVideoFormat);
}

STDMETHODIMP CTarvex5::put_videoFormat(IUnknown* format)
{
    zav::CAutoLock lock(m_cs);
    KeepAs(m_spVideoFormat, format, IID_IVideoFormat);
    if (!m_pView)
        return ReportVideoFormatUnsupported();
    return zav::CatchHResult([&] {
        const zav::CAutoLock setup(m_csViewSetup);
        // Without an override the view keeps the format it had.
        m_pView->SetVideoFormat(m_spVideoFormat);
        return OpenView(*m_pView);
    });
}

STDMETHODIMP CTarvex5::get_audioFormat(IUnknown** pAudioFormat)
{
    zav::CAutoLock lock(m_cs);
    return HandOutClone(m_spAudioFormat.Get(), IID_IAudioFormat, pAudioFormat);
}

// Used at the next fresh start.
STDMETHODIMP CTarvex5::put_audioFormat(IUnknown* format)
{
    zav::CAutoLock lock(m_cs);
    KeepAs(m_spAudioFormat, format, IID_IAudioFormat);
    return S_OK;
}

STDMETHODIMP CTarvex5::get_videoTransform(IUnknown** pVal)
{
    if (!pVal)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *pVal = m_pView ? m_pView->GetTransform().Detach() : nullptr;
    return S_OK;
}

// The control has no audio or data transform of its own.
STDMETHODIMP CTarvex5::get_audioTransform(IUnknown** pVal) { return HandOut<IUnknown>(nullptr, pVal); }
STDMETHODIMP CTarvex5::get_dataTransform(IUnknown** pVal) { return HandOut<IUnknown>(nullptr, pVal); }

STDMETHODIMP CTarvex5::SendData(IUnknown* pVideo)
{
    zav::CAutoLock lock(m_cs);
    return zav::CatchHResult([&] {
        if (m_pView)
            m_pView->SendData(pVideo, true);
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::ReceiveData(IUnknown** pVideo)
{
    if (!pVideo)
        return E_POINTER;
    zav::CAutoLock lock(m_cs);
    *pVideo = nullptr;
    if (m_pView)
        m_pView->ReceiveData(pVideo);
    return S_OK;
}

STDMETHODIMP CTarvex5::RedrawData()
{
    zav::CAutoLock lock(m_cs);
    return zav::CatchHResult([&] {
        if (m_pView)
            m_pView->RedrawData(false);
        return S_OK;
    });
}

STDMETHODIMP CTarvex5::OnPaint() { return ForwardToValidView(&CVideoView::OnPaint, true); }

STDMETHODIMP CTarvex5::OnSize() { return ForwardToValidView(&CVideoView::OnSize, false); }

STDMETHODIMP CTarvex5::OnMove() { return ForwardToValidView(&CVideoView::OnMove, false); }

STDMETHODIMP CTarvex5::OnDisplayChange() { return ForwardToValidView(&CVideoView::OnDisplayChange, false); }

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

// Replacing the source ends the run on the old one first; the stop waits,
// under m_cs, for the pass to end (the playback thread never takes m_cs).
STDMETHODIMP CTarvex5::put_mediaSrc(IUnknown* source)
{
    zav::CAutoLock lock(m_cs);
    if (m_spMediaSrc)
        StopPlay();
    KeepAs(m_spMediaSrc, source, IID_ISampleSource);
    return zav::CatchHResult([&] {
        m_queue.SetSource(source);
        return S_OK;
    });
}
