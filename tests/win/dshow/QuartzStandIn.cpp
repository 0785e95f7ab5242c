/*
 * Takes over a class's registration in the process, so each object created from it is an outer
 * object that aggregates the one made by the factory registered before. The outer object adds its
 * own frame-step interface, depending on the owner's stepping mode, and a windowless control that
 * logs into the owner's log. Any other interface is asked of the inner object. The owner counts
 * live objects, creations and steps. Under its critical section it keeps the newest object handed
 * out successfully, which is cleared when that object is destroyed.
 */
#include "tests/win/dshow/QuartzStandIn.h"

#include <new>

class CQuartzStandIn::COuter final : public IVideoFrameStep // its IUnknown is the outer unknown
{
public:
    // Counted alive from construction, so an object whose Init fails still counts until its final
    // Release.
    explicit COuter(CQuartzStandIn& owner)
        : m_owner(owner), m_windowless(static_cast<IUnknown*>(this), owner.m_windowlessLog)
    {
        ++m_owner.m_alive;
    }

    HRESULT Init()
    {
        // Counted before the inner object is made, so failed creations are counted too.
        ++m_owner.m_created;
        // The inner object is created with this as its controlling unknown and asked for IUnknown,
        // which gives its own non-delegating unknown; the windowless wrapper is handed that
        // pointer too.
        const HRESULT hr = m_owner.m_pQuartz->CreateInstance(static_cast<IUnknown*>(this), IID_IUnknown,
                                                             reinterpret_cast<void**>(&m_pInner));
        m_windowless.SetInner(m_pInner);
        return hr;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Frame stepping is this object's own unless the mode is Quartz; in that mode the request
        // falls through to the inner object. The windowless control is the logging wrapper only
        // when the inner object has one.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
        } else if (IsEqualIID(riid, IID_IVideoFrameStep) && m_owner.m_stepping.load() != Stepping::Quartz) {
            *ppv = static_cast<IVideoFrameStep*>(this);
        } else if (IsEqualIID(riid, IID_IVMRWindowlessControl) && m_windowless.InnerAnswers()) {
            *ppv = static_cast<IVMRWindowlessControl*>(&m_windowless);
        } else {
            // Everything else comes from the inner object, whose handed-out interfaces count
            // references on this object; before an inner object exists the answer is
            // E_NOINTERFACE.
            return m_pInner ? m_pInner->QueryInterface(riid, ppv) : E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG n = ::InterlockedDecrement(&m_cRef);
        if (n == 0) {
            m_cRef = 1; // the inner's teardown may AddRef and Release us
            {
                ::EnterCriticalSection(&m_owner.m_cs);
                // Cleared under the lock Newest reads with, and before the inner object is
                // released, so Newest stops handing this object out before its teardown begins.
                if (m_owner.m_pNewest == this)
                    m_owner.m_pNewest = nullptr;
                ::LeaveCriticalSection(&m_owner.m_cs);
            }
            if (m_pInner)
                m_pInner->Release();
            --m_owner.m_alive;
            delete this;
        }
        return static_cast<ULONG>(n);
    }

    STDMETHODIMP Step(DWORD, IUnknown*) override
    {
        // Counted even when the inner object has no media control and the step fails.
        ++m_owner.m_steps;
        IMediaControl* control = nullptr;
        if (FAILED(m_pInner->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))))
            return E_FAIL;
        // Stops and then pauses the inner graph, and waits up to 5000 ms for the pause to settle,
        // returning that wait's result. A failed Pause skips the wait and returns its own error.
        control->Stop();
        HRESULT hr = control->Pause();
        if (SUCCEEDED(hr)) {
            OAFilterState state = State_Stopped;
            hr = control->GetState(5000, &state);
        }
        control->Release();
        return hr;
    }
    STDMETHODIMP CanStep(LONG, IUnknown*) override
    {
        // Steps answers S_OK and CannotStep answers S_FALSE; any other mode answers E_FAIL.
        switch (m_owner.m_stepping.load()) {
        case Stepping::Steps:
            return S_OK;
        case Stepping::CannotStep:
            return S_FALSE;
        default:
            return E_FAIL;
        }
    }
    STDMETHODIMP CancelStep() override { return S_OK; }

private:
    CQuartzStandIn& m_owner;
    volatile LONG m_cRef = 1;
    IUnknown* m_pInner = nullptr;
    CCountingWindowless m_windowless; // its IUnknown is this object's
};

CQuartzStandIn::CQuartzStandIn(REFCLSID clsid, Stepping stepping) : m_stepping(stepping)
{
    ::InitializeCriticalSection(&m_cs);
    // Quartz's own factory first, before ours takes the class over.
    if (FAILED(::CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&m_pQuartz))))
        return;
    // Registered only after the earlier factory is held, so CreateInstance can still reach it. A
    // failed registration leaves the cookie 0, which the destructor reads as nothing to revoke.
    if (FAILED(::CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie)))
        m_cookie = 0;
}

CQuartzStandIn::~CQuartzStandIn()
{
    if (m_cookie)
        ::CoRevokeClassObject(m_cookie);
    if (m_pQuartz)
        m_pQuartz->Release();
    ::DeleteCriticalSection(&m_cs);
}

IUnknown* CQuartzStandIn::Newest()
{
    ::EnterCriticalSection(&m_cs);
    // The reference is added under the lock, and the caller must release it. The result is null
    // when no object has been handed out or the newest one has been destroyed.
    IUnknown* p = m_pNewest;
    if (p)
        p->AddRef();
    ::LeaveCriticalSection(&m_cs);
    return p;
}

STDMETHODIMP CQuartzStandIn::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CQuartzStandIn::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) COuter(*this);
    if (!object)
        return E_OUTOFMEMORY;
    HRESULT hr = object->Init();
    if (SUCCEEDED(hr)) {
        hr = object->QueryInterface(riid, ppv);
        if (SUCCEEDED(hr)) {
            ::EnterCriticalSection(&m_cs);
            // Only an object handed out successfully becomes the newest.
            m_pNewest = object;
            ::LeaveCriticalSection(&m_cs);
        }
    }
    // The object is born with one reference, and on success QueryInterface has added the caller's.
    // This Release therefore leaves the caller holding the only reference, and on any failure it
    // drops the count to zero and destroys the object.
    object->Release();
    return hr;
}
