/*
 * Implements a lockable audio format. Each getter copies the whole record under the object lock
 * and picks one field through a member pointer. Each setter checks its range and writes one field
 * under the lock. Clone makes a new object from a snapshot, and Read pulls the three values from
 * any object answering IAudioFormat.
 */
#include "companions/AudioFormat.h"

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/Lock.h"
#include "companions/MediaLimits.h"

HRESULT CAudioFormat::Create(const AudioFormatInfo& info, IUnknown** ppFormat)
{
    IAudioFormat* format = nullptr;
    const HRESULT hr = zav::CreateComObject<CAudioFormat>(nullptr, IID_IAudioFormat, reinterpret_cast<void**>(&format));
    if (FAILED(hr))
        return hr;
    // The record is written before the pointer reaches the caller.
    static_cast<CAudioFormat*>(format)->m_info = info;
    *ppFormat = format;
    return S_OK;
}

bool CAudioFormat::Read(IUnknown* format, AudioFormatInfo& info)
{
    zav::CComPtr<IAudioFormat> f;
    // The getters' results go unchecked; a field whose getter fails keeps what info held.
    if (FAILED(f.QueryFrom(format, IID_IAudioFormat)) || !f)
        return false;
    f->GetSampleRate(&info.sampleRate);
    f->GetChannels(&info.channels);
    f->GetBitsPerSample(&info.bitsPerSample);
    return true;
}

HRESULT CAudioFormat::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_IAudioFormat, static_cast<IAudioFormat*>(this)},
                                     {&IID_IAudioFormatSetup, static_cast<IAudioFormatSetup*>(this)}});
}

AudioFormatInfo CAudioFormat::Snapshot()
{
    // Copying under the lock gives three fields that belong together while setters run elsewhere.
    zav::CLockGuard<CComObjectRoot> lock(*this);
    return m_info;
}

HRESULT CAudioFormat::Get(int AudioFormatInfo::*field, int* out)
{
    if (!out)
        return E_POINTER;
    *out = Snapshot().*field;
    return S_OK;
}

HRESULT CAudioFormat::Set(int AudioFormatInfo::*field, int value)
{
    zav::CLockGuard<CComObjectRoot> lock(*this);
    m_info.*field = value;
    return S_OK;
}

STDMETHODIMP CAudioFormat::Clone(IUnknown** ppCopy)
{
    if (!ppCopy)
        return E_POINTER;
    *ppCopy = nullptr;
    return Create(Snapshot(), ppCopy);
}

STDMETHODIMP CAudioFormat::SetBitsPerSample(int bits)
{
    // Only 8- and 16-bit samples pass; 24 returns E_INVALIDARG and leaves the value as it was.
    return bits == 8 || bits == 16 ? Set(&AudioFormatInfo::bitsPerSample, bits) : E_INVALIDARG;
}

STDMETHODIMP CAudioFormat::GetBitsPerSample(int* pBits) { return Get(&AudioFormatInfo::bitsPerSample, pBits); }
STDMETHODIMP CAudioFormat::GetSampleRate(int* pRate) { return Get(&AudioFormatInfo::sampleRate, pRate); }
STDMETHODIMP CAudioFormat::GetChannels(int* pChannels) { return Get(&AudioFormatInfo::channels, pChannels); }

STDMETHODIMP CAudioFormat::SetSampleRate(int rate)
{
    return rate > 0 && rate <= kMaxRate ? Set(&AudioFormatInfo::sampleRate, rate) : E_INVALIDARG;
}

STDMETHODIMP CAudioFormat::SetChannels(int channels)
{
    return channels > 0 && channels <= kMaxChannels ? Set(&AudioFormatInfo::channels, channels) : E_INVALIDARG;
}
