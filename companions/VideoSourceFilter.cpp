#include "companions/VideoSourceFilter.h"

#include <vfwmsgs.h>

#include <cwchar>

#include "com/Result.h"
#include "companions/FilterEnums.h"
#include "companions/Yv12Picture.h"

namespace {

// How long the last release waits for the push thread: a renderer that
// never lets a sample go must not hang its host for ever.
constexpr DWORD kThreadWaitMs = 10000;

} // namespace

HRESULT CVideoSourceFilter::FinalConstruct()
{
    return m_thread.Start<&CVideoSourceFilter::PushLoop>(*this, zav::Apartment::MultiThreaded);
}

// A renderer may drop the last reference from inside Receive: the thread is
// then not waited for and ends by itself once that returns.
void CVideoSourceFilter::FinalRelease()
{
    {
        Guard g(*this);
        m_state = State_Stopped;
        m_bPushPending = false;
        // A push waiting for a buffer gives up now.
        m_pin.Deactivate(g);
    }
    m_bQuit.store(true);
    m_hWake.Set();
    m_thread.Join(kThreadWaitMs);
    Guard g(*this);
    m_pin.Drop(g);
    m_spPicture.Release();
    m_spClock.Release();
}

HRESULT CVideoSourceFilter::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_IBaseFilter, static_cast<IBaseFilter*>(this)},
                                     {&IID_IMediaFilter, static_cast<IMediaFilter*>(this)},
                                     {&IID_IPersist, static_cast<IPersist*>(this)},
                                     {&IID_IVideoSourceFilter, static_cast<IVideoSourceFilter*>(this)}});
}

// --- The push thread ------------------------------------------------------

void CVideoSourceFilter::PushLoop(CVideoSourceFilter* self)
{
    while (::WaitForSingleObject(self->m_hWake.Get(), INFINITE) == WAIT_OBJECT_0 && !self->m_bQuit.load())
        self->PushOnce();
}

void CVideoSourceFilter::RequestPush(const Guard&)
{
    m_bPushPending = true;
    m_hWake.Set();
}

void CVideoSourceFilter::WaitForPush(const Guard&) const
{
    // The push takes the lock only before it sets the event back: no wait
    // for the lock can form here.
    ::WaitForSingleObject(m_hIdle.Get(), kThreadWaitMs);
}

void CVideoSourceFilter::PushOnce()
{
    {
        CSourcePin::CDelivery delivery;
        zav::CComPtr<IUnknown> spPicture;
        {
            Guard g(*this);
            if (!m_bPushPending || m_state == State_Stopped || !m_pin.GetDelivery(g, delivery))
                return;
            m_bPushPending = false;
            spPicture = m_spPicture;
            m_hIdle.Reset();
        }
        Push(delivery, spPicture);
    }
    m_hIdle.Set();
}

void CVideoSourceFilter::Push(const CSourcePin::CDelivery& delivery, IUnknown* picture)
{
    // No lock from here: a paused renderer keeps us in Receive until the
    // graph stops, and stopping needs the lock.
    zav::CComPtr<IMediaSample> spSample;
    size_t bytes = 0;
    if (picture) {
        if (FAILED(delivery.spAllocator->GetBuffer(&spSample, nullptr, nullptr, 0)))
            return; // stopped meanwhile
        BYTE* data = nullptr;
        spSample->GetPointer(&data);
        bytes = CopyPictureToYv12(picture, delivery.width, delivery.height, data,
                                  static_cast<size_t>(spSample->GetSize()));
    }
    if (bytes == 0) {
        delivery.spPeer->EndOfStream();
        return;
    }
    spSample->SetActualDataLength(static_cast<LONG>(bytes));
    spSample->SetSyncPoint(TRUE);
    delivery.spInput->Receive(spSample);
}

// --- IBaseFilter ------------------------------------------------------------

STDMETHODIMP CVideoSourceFilter::GetClassID(CLSID* pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_VideoSourceFilter;
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::Stop()
{
    Guard g(*this);
    m_state = State_Stopped;
    m_bPushPending = false;
    m_pin.Deactivate(g);
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::Pause()
{
    Guard g(*this);
    if (m_state == State_Stopped) {
        ZAV_RETURN_IF_FAILED(m_pin.Activate(g));
        RequestPush(g);
    }
    m_state = State_Paused;
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::Run(REFERENCE_TIME)
{
    Guard g(*this);
    if (m_state == State_Stopped)
        ZAV_RETURN_IF_FAILED(m_pin.Activate(g));
    m_state = State_Running;
    RequestPush(g);
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    Guard g(*this);
    *State = m_state;
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::SetSyncSource(IReferenceClock* pClock)
{
    Guard g(*this);
    m_spClock = pClock;
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    Guard g(*this);
    return m_spClock.CopyTo(pClock);
}

STDMETHODIMP CVideoSourceFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    return CEnumPinsImpl::Create({&m_pin}, ppEnum);
}

STDMETHODIMP CVideoSourceFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    if (!Id)
        return E_POINTER;
    if (std::wcscmp(Id, L"1") != 0)
        return VFW_E_NOT_FOUND;
    *ppPin = &m_pin;
    m_pin.AddRef();
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    Guard g(*this);
    std::wmemcpy(pInfo->achName, m_szName, MAX_FILTER_NAME);
    pInfo->pGraph = m_pGraph;
    if (pInfo->pGraph)
        pInfo->pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    Guard g(*this);
    m_pGraph = pGraph;
    m_szName[0] = L'\0';
    if (pName)
        ::lstrcpynW(m_szName, pName, MAX_FILTER_NAME);
    return S_OK;
}

STDMETHODIMP CVideoSourceFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

// --- IVideoSourceFilter ---------------------------------------------------

STDMETHODIMP CVideoSourceFilter::DeliverSample(IUnknown* pPicture)
{
    // Kept for the next push: a delivery alone shows nothing.
    Guard g(*this);
    m_spPicture = pPicture;
    return S_OK;
}
