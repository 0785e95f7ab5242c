/*
 * Serves the video source filter's single output pin. Types are checked against one YV12
 * VIDEOINFOHEADER2 shape, and Connect offers that type to an input pin, then builds, sizes and
 * hands over its own CSampleAllocator. All connection state sits under the filter's lock. The push
 * thread copies it out with GetDelivery, while Activate and Deactivate follow the filter's state
 * and Drop clears everything.
 */
#include "companions/SourcePin.h"

#include <dshow.h>
#include <dvdmedia.h>

#include <cstring>
#include <vector>

#include "companions/FilterEnums.h"
#include "companions/SampleAllocator.h"
#include "companions/VideoSourceFilter.h"
#include "companions/Yv12Picture.h"
#include "com/ComObject.h"

namespace {

constexpr WCHAR kPinId[] = L"1";
constexpr LONG kMinBuffers = 2;

// The one kind of type the pin connects with; null when it is not that.
const VIDEOINFOHEADER2* Yv12Format(const AM_MEDIA_TYPE* pmt)
{
    // Rejects a null type, any other major, sub or format type, and a format block that is missing
    // or shorter than VIDEOINFOHEADER2.
    if (!pmt || !IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_YV12) ||
        !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2) || pmt->cbFormat < sizeof(VIDEOINFOHEADER2) ||
        !pmt->pbFormat)
        return nullptr;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->pbFormat);
    const BITMAPINFOHEADER& bmi = info->bmiHeader;
    // Width and height must be positive and the height even. The stated image size must hold at
    // least Yv12Bytes for that size and stay within INT32_MAX, so the LONG cast in DecideAllocator
    // keeps its value.
    if (bmi.biWidth <= 0 || bmi.biHeight <= 0 || (bmi.biHeight & 1) ||
        bmi.biSizeImage < Yv12Bytes(bmi.biWidth, bmi.biHeight) || bmi.biSizeImage > INT32_MAX)
        return nullptr;
    return info;
}

} // namespace

bool CSourcePin::GetDelivery(const Guard&, CDelivery& delivery) const
{
    // References are copied rather than borrowed, so the push thread can keep using them after it
    // lets the lock go.
    const VIDEOINFOHEADER2* info = Yv12Format(&m_mt);
    if (!m_spPeer || !info)
        return false;
    delivery.spPeer = m_spPeer;
    delivery.spInput = m_spInput;
    delivery.spAllocator = m_spAllocator;
    delivery.width = info->bmiHeader.biWidth;
    delivery.height = info->bmiHeader.biHeight;
    return true;
}

HRESULT CSourcePin::Activate(const Guard&)
{
    // An unconnected pin has no allocator, and the filter may still pause or run.
    return m_spAllocator ? m_spAllocator->Commit() : S_OK;
}

void CSourcePin::Deactivate(const Guard&)
{
    if (m_spAllocator)
        m_spAllocator->Decommit();
}

void CSourcePin::Drop(const Guard& g)
{
    // Decommit comes first, while the allocator is still held.
    Deactivate(g);
    m_spAllocator.Release();
    m_spInput.Release();
    m_spPeer.Release();
    m_mt.Clear();
}

STDMETHODIMP CSourcePin::QueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IPin, static_cast<IPin*>(this)}});
}

// The pin keeps no count of its own: every reference is on the filter, so the pin lives exactly as
// long as the filter does.
STDMETHODIMP_(ULONG) CSourcePin::AddRef() { return static_cast<IBaseFilter&>(m_filter).AddRef(); }

STDMETHODIMP_(ULONG) CSourcePin::Release() { return static_cast<IBaseFilter&>(m_filter).Release(); }

STDMETHODIMP CSourcePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    Guard g(m_filter);
    if (m_spPeer)
        return VFW_E_ALREADY_CONNECTED;
    if (!m_filter.IsStopped(g))
        return VFW_E_NOT_STOPPED;
    // Nothing to offer without a size: the type must come whole.
    if (!Yv12Format(pmt))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    // Any answer other than an input pin, including a failed query, refuses the connection.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    if (FAILED(pReceivePin->QueryDirection(&direction)) || direction != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;

    zav::CMediaType mt;
    // The type is copied before the peer sees it, and that copy is what gets stored on success.
    ZAV_RETURN_IF_FAILED(mt.Set(*pmt));
    ZAV_RETURN_IF_FAILED(pReceivePin->ReceiveConnection(this, &mt));
    zav::CComPtr<IMemInputPin> spInput;
    zav::CComPtr<IMemAllocator> spAllocator;
    HRESULT hr = spInput.QueryFrom(pReceivePin, IID_IMemInputPin);
    if (SUCCEEDED(hr))
        hr = DecideAllocator(g, spInput, mt, spAllocator);
    // A failure after the peer has accepted undoes the peer's side; none of this pin's members
    // have been touched yet.
    if (FAILED(hr)) {
        pReceivePin->Disconnect();
        return hr;
    }
    // These are set only once every step has succeeded, all within the one lock hold.
    m_spPeer = pReceivePin;
    m_spInput = std::move(spInput);
    m_spAllocator = std::move(spAllocator);
    return m_mt.Set(mt);
}

HRESULT CSourcePin::DecideAllocator(const Guard&, IMemInputPin* input, const AM_MEDIA_TYPE& mt,
                                    zav::CComPtr<IMemAllocator>& allocator)
{
    // Our own memory always: the picture is copied in packed rows, which a
    // renderer's surface allocator would not give.
    ALLOCATOR_PROPERTIES request{};
    // The request starts zeroed, so whatever the peer leaves unset falls to the minimums below.
    input->GetAllocatorRequirements(&request);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    // At least kMinBuffers: a peer asking for 1 gets 2, and one asking for 4 keeps 4.
    request.cBuffers = request.cBuffers > kMinBuffers ? request.cBuffers : kMinBuffers;
    const LONG imageBytes = static_cast<LONG>(info->bmiHeader.biSizeImage);
    // Each buffer holds at least one whole picture: a peer asking for 0 bytes gets biSizeImage.
    request.cbBuffer = request.cbBuffer > imageBytes ? request.cbBuffer : imageBytes;
    ZAV_RETURN_IF_FAILED(zav::CreateComObject<CSampleAllocator>(nullptr, IID_IMemAllocator,
                                                                reinterpret_cast<void**>(&allocator)));
    ALLOCATOR_PROPERTIES actual{};
    ZAV_RETURN_IF_FAILED(allocator->SetProperties(&request, &actual));
    // FALSE: the peer is not told the samples are read-only.
    return input->NotifyAllocator(allocator, FALSE);
}

STDMETHODIMP CSourcePin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    // An output pin only makes connections.
    return E_UNEXPECTED;
}

STDMETHODIMP CSourcePin::Disconnect()
{
    Guard g(m_filter);
    if (!m_filter.IsStopped(g))
        return VFW_E_NOT_STOPPED;
    if (!m_spPeer)
        return S_FALSE;
    // Drop runs under the lock before the wait, so GetDelivery fails for any later push and no new
    // push can pick up this connection.
    Drop(g);
    // The peer goes with the connection: a push still returning from it
    // lets go before we answer.
    m_filter.WaitForPush(g);
    return S_OK;
}

STDMETHODIMP CSourcePin::ConnectedTo(IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    Guard g(m_filter);
    m_spPeer.CopyTo(ppPin);
    // Success is judged by whether a pointer came out, so an unconnected pin answers
    // VFW_E_NOT_CONNECTED.
    return *ppPin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CSourcePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    Guard g(m_filter);
    if (!m_spPeer) {
        *pmt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return zav::CopyMediaTypeFields(*pmt, m_mt);
}

STDMETHODIMP CSourcePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = &m_filter;
    // PIN_INFO hands out a counted reference to the filter, which the caller releases.
    pInfo->pFilter->AddRef();
    pInfo->dir = PINDIR_OUTPUT;
    std::memcpy(pInfo->achName, kPinId, sizeof(kPinId));
    return S_OK;
}

STDMETHODIMP CSourcePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = PINDIR_OUTPUT;
    return S_OK;
}

STDMETHODIMP CSourcePin::QueryId(LPWSTR* Id)
{
    if (!Id)
        return E_POINTER;
    *Id = static_cast<LPWSTR>(::CoTaskMemAlloc(sizeof(kPinId)));
    if (!*Id)
        return E_OUTOFMEMORY;
    std::memcpy(*Id, kPinId, sizeof(kPinId));
    return S_OK;
}

STDMETHODIMP CSourcePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    // Returns S_FALSE, not an error, for a type the pin would refuse.
    return Yv12Format(pmt) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourcePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    Guard g(m_filter);
    // The connection's type while connected; none before.
    std::vector<AM_MEDIA_TYPE*> types;
    if (m_spPeer)
        types.push_back(&m_mt);
    return CEnumMediaTypesImpl::Create(types, ppEnum);
}

STDMETHODIMP CSourcePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// Stream-control calls travel downstream to input pins, so this output pin refuses them;
// NewSegment is accepted and ignored.
STDMETHODIMP CSourcePin::EndOfStream() { return E_UNEXPECTED; }

STDMETHODIMP CSourcePin::BeginFlush() { return E_UNEXPECTED; }

STDMETHODIMP CSourcePin::EndFlush() { return E_UNEXPECTED; }

STDMETHODIMP CSourcePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
