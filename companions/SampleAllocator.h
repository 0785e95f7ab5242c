#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "com/Event.h"
#include "com/Lock.h"
#include "com/MediaType.h"
#include "com/ObjectRoot.h"

class CSampleAllocator;

// One buffer of the allocator as a media sample. Its count starts at 0 in
// the free list; GetBuffer hands it out with one reference, and the last
// Release gives it back. While out it holds a reference on the allocator.
class CBufferSample final : public IMediaSample
{
public:
    // Throws std::bad_alloc.
    CBufferSample(CSampleAllocator& owner, const ALLOCATOR_PROPERTIES& props);
    CBufferSample(const CBufferSample&) = delete;
    CBufferSample& operator=(const CBufferSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL value) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL value) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL value) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;

private:
    friend class CSampleAllocator;
    // Back to a fresh sample's state, as it goes into the free list.
    void ResetProperties();

    CSampleAllocator& m_owner;
    volatile LONG m_cRef = 0;
    std::vector<uint8_t> m_buffer; // padding to the alignment, prefix, data
    BYTE* m_pData = nullptr;       // inside m_buffer, aligned
    const LONG m_cbData;
    // Owned by whoever holds the sample; no lock.
    LONG m_cbActual = 0;
    bool m_bTimeSet = false, m_bStopSet = false, m_bMediaTimeSet = false;
    REFERENCE_TIME m_tStart = 0, m_tEnd = 0;
    LONGLONG m_tMediaStart = 0, m_tMediaEnd = 0;
    bool m_bSyncPoint = false, m_bPreroll = false, m_bDiscontinuity = false;
    zav::CMediaType m_type;
    bool m_bTypeSet = false;
};

// A plain memory allocator: the buffers are made at the first Commit after
// SetProperties and kept until the properties change or the allocator goes.
// GetBuffer blocks until a buffer is free or the allocator is decommitted.
class CSampleAllocator : public zav::CComObjectRoot, public IMemAllocator
{
public:
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    using Guard = zav::CLockGuard<zav::CComObjectRoot>;

    friend class CBufferSample;
    // The sample's last Release.
    void Return(CBufferSample* sample);
    bool AllFreeLocked(const Guard&) const { return m_free.size() == m_samples.size(); }
    // The buffers of the properties set; throws std::bad_alloc having
    // changed nothing.
    void MakeBuffersLocked(const Guard&);

    // Under the object lock.
    ALLOCATOR_PROPERTIES m_props{};
    bool m_bCommitted = false;
    std::vector<std::unique_ptr<CBufferSample>> m_samples;
    std::vector<CBufferSample*> m_free;
    zav::CEvent m_hFree{zav::EventReset::Manual}; // set while a buffer is free or on decommit
};
