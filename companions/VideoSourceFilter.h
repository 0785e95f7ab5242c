#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "com/ComPtr.h"
#include "com/Event.h"
#include "com/ObjectRoot.h"
#include "com/WorkerThread.h"
#include "companions/SourcePin.h"
#include "zavtarvex5.h"

// The DirectShow source filter of the DirectShow view: one output pin "1"
// that shows the picture last delivered. Delivering only stores it; it is
// copied into a YV12 sample and pushed downstream whenever the filter is
// paused out of the stopped state or set running, so each frame step of the
// graph (stop, pause, or a short run) shows it, and a step with no new
// picture shows the last one again. No picture to show ends the stream,
// which lets a pausing renderer finish its transition.
//
// Threads: the graph and the view call on any thread; the push runs on the
// filter's own thread (a paused renderer holds it inside Receive until the
// graph stops), started by FinalConstruct and waited for by FinalRelease.
// One lock, the object lock, guards the state, the picture and the pin.
class CVideoSourceFilter : public zav::CComObjectRoot, public IBaseFilter, public IVideoSourceFilter
{
public:
    CVideoSourceFilter() : m_pin(*this) {}
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    bool IsStopped(const CSourcePin::Guard&) const { return m_state == State_Stopped; }
    // Waits (bounded) until no push holds references on the peer. Only with
    // the filter stopped, when a renderer's Receive returns at once.
    void WaitForPush(const CSourcePin::Guard&) const;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;
    // IVideoSourceFilter
    STDMETHODIMP DeliverSample(IUnknown* pPicture) override;

private:
    using Guard = CSourcePin::Guard;

    static void PushLoop(CVideoSourceFilter* self);
    void RequestPush(const Guard&);
    void PushOnce();
    // With no lock held: the renderer may keep us inside Receive.
    void Push(const CSourcePin::CDelivery& delivery, IUnknown* picture);

    CSourcePin m_pin;

    // Guarded by the object lock.
    FILTER_STATE m_state = State_Stopped;
    IFilterGraph* m_pGraph = nullptr; // not owned: the graph owns its filters
    WCHAR m_szName[MAX_FILTER_NAME] = {};
    zav::CComPtr<IReferenceClock> m_spClock;
    zav::CComPtr<IUnknown> m_spPicture; // the picture to show, or null
    bool m_bPushPending = false;

    // The push thread.
    zav::CEvent m_hWake; // auto-reset
    // Set while no push holds the peer.
    zav::CEvent m_hIdle{zav::EventReset::Manual, zav::EventInitial::Set};
    zav::CWorkerThread m_thread;
    std::atomic<bool> m_bQuit{false};
};
