#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

#include "com/ComPtr.h"
#include "com/Lock.h"
#include "com/MediaType.h"
#include "com/ObjectRoot.h"

class CVideoSourceFilter;

// The source filter's one output pin, "1". It connects only with a fully
// given YV12 VIDEOINFOHEADER2 type and always brings its own allocator. Its
// references are the filter's; its state is guarded by the filter's lock.
class CSourcePin final : public IPin
{
public:
    using Guard = zav::CLockGuard<zav::CComObjectRoot>;

    // What the filter's push thread needs for one picture, taken under the lock.
    struct CDelivery
    {
        zav::CComPtr<IPin> spPeer;
        zav::CComPtr<IMemInputPin> spInput;
        zav::CComPtr<IMemAllocator> spAllocator;
        int32_t width = 0;
        int32_t height = 0;
    };

    explicit CSourcePin(CVideoSourceFilter& filter) : m_filter(filter) {}
    CSourcePin(const CSourcePin&) = delete;
    CSourcePin& operator=(const CSourcePin&) = delete;

    // Under the filter lock. False when the pin is not connected.
    bool GetDelivery(const Guard&, CDelivery& delivery) const;
    // Under the filter lock: the allocator follows the filter's state.
    HRESULT Activate(const Guard&);
    void Deactivate(const Guard&);
    // Under the filter lock, as the filter goes: lets the peer and the
    // allocator go (the graph normally disconnected the pin before).
    void Drop(const Guard&);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** ppPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
    // Under the filter lock, once the peer accepted the type.
    HRESULT DecideAllocator(const Guard&, IMemInputPin* input, const AM_MEDIA_TYPE& mt,
                            zav::CComPtr<IMemAllocator>& allocator);

    CVideoSourceFilter& m_filter;
    // Guarded by the filter's lock; all set together while connected.
    zav::CComPtr<IPin> m_spPeer;
    zav::CComPtr<IMemInputPin> m_spInput;
    zav::CComPtr<IMemAllocator> m_spAllocator;
    zav::CMediaType m_mt;
};
