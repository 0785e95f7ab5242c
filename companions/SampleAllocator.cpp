/*
 * Implements a fixed pool of memory buffers handed out as media samples. SetProperties records
 * count, size, alignment and prefix, but only while the allocator is decommitted and no buffer is
 * out. Commit then creates the buffers, and GetBuffer pops a free one, waiting on the manual-reset
 * event when none is free. A sample's last Release goes through Return, which resets the sample,
 * pushes it back, signals waiters and drops the allocator reference the sample held. Decommit
 * keeps the buffers but sets the event, so blocked callers wake and fail.
 */
#include "companions/SampleAllocator.h"

#include <vfwmsgs.h>

#include "com/Boundary.h"

namespace {

// Upper bound on cBuffers in SetProperties.
constexpr LONG kMaxBuffers = 64;

} // namespace

// --- CBufferSample --------------------------------------------------------

CBufferSample::CBufferSample(CSampleAllocator& owner, const ALLOCATOR_PROPERTIES& props)
    : m_owner(owner), m_cbData(props.cbBuffer)
{
    // The vector holds the prefix, the data and align extra bytes, so the first byte after the
    // prefix can be rounded up without running past the end. SetProperties never stores an
    // alignment below 1, so the division cannot be by zero.
    const size_t align = static_cast<size_t>(props.cbAlign);
    m_buffer.resize(static_cast<size_t>(props.cbPrefix) + static_cast<size_t>(props.cbBuffer) + align);
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_buffer.data()) + static_cast<uintptr_t>(props.cbPrefix);
    // Rounds up to a multiple of align. Example: the vector starts at 0x1004, prefix 8, align 16:
    // first is 0x100C and m_pData is 0x1010. That uses 4 of the 16 spare bytes, and the prefix
    // still lies inside the vector before m_pData.
    m_pData = reinterpret_cast<BYTE*>((first + align - 1) / align * align);
}

// Leaves m_cRef alone; GetBuffer sets it to 1 when it hands the sample out.
void CBufferSample::ResetProperties()
{
    m_cbActual = 0;
    m_bTimeSet = m_bStopSet = m_bMediaTimeSet = false;
    m_bSyncPoint = m_bPreroll = m_bDiscontinuity = false;
    m_type.Clear();
    m_bTypeSet = false;
}

STDMETHODIMP CBufferSample::QueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IMediaSample, static_cast<IMediaSample*>(this)}});
}

STDMETHODIMP_(ULONG) CBufferSample::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CBufferSample::Release()
{
    // Returns the local count, because after Return the sample must not be touched.
    const LONG n = ::InterlockedDecrement(&m_cRef);
    if (n == 0)
        m_owner.Return(this); // may free this sample with its allocator
    return static_cast<ULONG>(n);
}

STDMETHODIMP CBufferSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pData;
    return S_OK;
}

STDMETHODIMP_(LONG) CBufferSample::GetSize() { return m_cbData; }

STDMETHODIMP CBufferSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_bTimeSet)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_tStart;
    // With no stop time, the end is reported as start + 1 together with VFW_S_NO_STOP_TIME.
    if (!m_bStopSet) {
        *pEnd = m_tStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pEnd = m_tEnd;
    return S_OK;
}

STDMETHODIMP CBufferSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    // A null start clears both times, and a stop is kept only with a start. Example: SetTime(&s,
    // nullptr) makes GetTime answer s and s + 1.
    m_bTimeSet = pStart != nullptr;
    m_bStopSet = m_bTimeSet && pEnd != nullptr;
    if (m_bTimeSet)
        m_tStart = *pStart;
    if (m_bStopSet)
        m_tEnd = *pEnd;
    return S_OK;
}

STDMETHODIMP CBufferSample::IsSyncPoint() { return m_bSyncPoint ? S_OK : S_FALSE; }

STDMETHODIMP CBufferSample::SetSyncPoint(BOOL value)
{
    m_bSyncPoint = value != FALSE;
    return S_OK;
}

STDMETHODIMP CBufferSample::IsPreroll() { return m_bPreroll ? S_OK : S_FALSE; }

STDMETHODIMP CBufferSample::SetPreroll(BOOL value)
{
    m_bPreroll = value != FALSE;
    return S_OK;
}

STDMETHODIMP_(LONG) CBufferSample::GetActualDataLength() { return m_cbActual; }

STDMETHODIMP CBufferSample::SetActualDataLength(LONG length)
{
    // Accepts 0 through GetSize() inclusive.
    if (length < 0 || length > m_cbData)
        return VFW_E_BUFFER_OVERFLOW;
    m_cbActual = length;
    return S_OK;
}

STDMETHODIMP CBufferSample::GetMediaType(AM_MEDIA_TYPE** ppType)
{
    if (!ppType)
        return E_POINTER;
    *ppType = nullptr;
    if (!m_bTypeSet)
        return S_FALSE;
    *ppType = zav::CreateMediaTypeCopy(m_type);
    return *ppType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBufferSample::SetMediaType(AM_MEDIA_TYPE* pType)
{
    if (!pType) {
        m_type.Clear();
        m_bTypeSet = false;
        return S_OK;
    }
    const HRESULT hr = m_type.Set(*pType);
    // A failed Set leaves the sample with no type.
    m_bTypeSet = SUCCEEDED(hr);
    return hr;
}

STDMETHODIMP CBufferSample::IsDiscontinuity() { return m_bDiscontinuity ? S_OK : S_FALSE; }

STDMETHODIMP CBufferSample::SetDiscontinuity(BOOL value)
{
    m_bDiscontinuity = value != FALSE;
    return S_OK;
}

STDMETHODIMP CBufferSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_bMediaTimeSet)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pStart = m_tMediaStart;
    *pEnd = m_tMediaEnd;
    return S_OK;
}

STDMETHODIMP CBufferSample::SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    // Both pointers are needed; if either is null, the media time is cleared.
    m_bMediaTimeSet = pStart && pEnd;
    if (m_bMediaTimeSet) {
        m_tMediaStart = *pStart;
        m_tMediaEnd = *pEnd;
    }
    return S_OK;
}

// --- CSampleAllocator -----------------------------------------------------

HRESULT CSampleAllocator::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IMemAllocator, static_cast<IMemAllocator*>(this)}});
}

STDMETHODIMP CSampleAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    // An alignment of 0 or below counts as 1. Otherwise it must be a power of two; for example 24
    // & 23 = 16, so 24 is rejected. The sum is taken in 64 bits, so three large LONGs cannot
    // overflow before the INT32_MAX check.
    const LONG align = pRequest->cbAlign > 0 ? pRequest->cbAlign : 1;
    if ((align & (align - 1)) != 0 || pRequest->cBuffers < 0 || pRequest->cBuffers > kMaxBuffers ||
        pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0 ||
        static_cast<int64_t>(pRequest->cbBuffer) + pRequest->cbPrefix + align > INT32_MAX)
        return E_INVALIDARG;
    Guard g(*this);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (!AllFreeLocked(g))
        return VFW_E_BUFFERS_OUTSTANDING;
    // Destroys the old buffers, which is possible only because every one is free. The next Commit
    // makes new buffers for the new properties.
    m_samples.clear();
    m_free.clear();
    m_props = *pRequest;
    m_props.cbAlign = align;
    *pActual = m_props;
    return S_OK;
}

STDMETHODIMP CSampleAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps)
        return E_POINTER;
    Guard g(*this);
    *pProps = m_props;
    return S_OK;
}

// Builds into locals and moves them in only after every allocation has succeeded, so a bad_alloc
// leaves both lists as they were.
void CSampleAllocator::MakeBuffersLocked(const Guard&)
{
    std::vector<std::unique_ptr<CBufferSample>> samples;
    std::vector<CBufferSample*> free;
    for (LONG i = 0; i < m_props.cBuffers; ++i)
        samples.push_back(std::make_unique<CBufferSample>(*this, m_props));
    for (auto& sample : samples)
        free.push_back(sample.get());
    m_samples = std::move(samples);
    m_free = std::move(free);
}

STDMETHODIMP CSampleAllocator::Commit()
{
    return zav::CatchHResult([&] {
        Guard g(*this);
        if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0)
            return VFW_E_SIZENOTSET;
        // Buffers are made only when none exist, so a Commit after a Decommit reuses them.
        if (m_samples.empty())
            MakeBuffersLocked(g);
        m_bCommitted = true;
        return S_OK;
    });
}

STDMETHODIMP CSampleAllocator::Decommit()
{
    Guard g(*this);
    m_bCommitted = false;
    // Wakes every GetBuffer waiting: they fail now.
    m_hFree.Set();
    return S_OK;
}

STDMETHODIMP CSampleAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    for (;;) {
        {
            Guard g(*this);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            if (!m_free.empty()) {
                // Takes from the back, so the most recently returned buffer goes out first.
                CBufferSample* sample = m_free.back();
                m_free.pop_back();
                // The count goes from 0 to 1 for the caller.
                sample->m_cRef = 1;
                AddRef(); // held by the sample until it comes back
                *ppBuffer = sample;
                return S_OK;
            }
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // The event is reset under the lock while the list is empty. A Return that runs after
            // the unlock sets it again under the same lock, so the wait below cannot miss it.
            // After waking, the loop checks again, because another caller may have taken the
            // buffer or a Decommit may have happened.
            m_hFree.Reset();
        }
        ::WaitForSingleObject(m_hFree.Get(), INFINITE);
    }
}

STDMETHODIMP CSampleAllocator::ReleaseBuffer(IMediaSample*)
{
    // Samples come back through their own Release.
    return E_NOTIMPL;
}

void CSampleAllocator::Return(CBufferSample* sample)
{
    {
        Guard g(*this);
        sample->ResetProperties();
        m_free.push_back(sample);
        m_hFree.Set();
    }
    // Drops the reference GetBuffer took. It runs after the guard ends because, as in Release,
    // this may be the allocator's last reference.
    Release();
}
