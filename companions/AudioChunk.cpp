/*
 * Builds a COM chunk of interleaved 16-bit PCM. Create checks the samples and format, makes the
 * object through CreateComObject, and then moves the samples in. The getters report start,
 * duration, raw bytes and format from those fields alone.
 */
#include "companions/AudioChunk.h"

#include "com/ComObject.h"

HRESULT CAudioChunk::Create(std::vector<int16_t>&& samples, int sampleRate, int channels, double startMs,
                            IUnknown** ppChunk)
{
    // The samples must make whole frames: 6 samples in 2 channels are 3 frames, while 5 samples
    // are refused.
    if (sampleRate <= 0 || channels <= 0 || samples.empty() || samples.size() % channels != 0)
        return E_INVALIDARG;
    IAudioChunk* chunk = nullptr;
    ZAV_RETURN_IF_FAILED(
        zav::CreateComObject<CAudioChunk>(nullptr, IID_IAudioChunk, reinterpret_cast<void**>(&chunk)));
    auto* self = static_cast<CAudioChunk*>(chunk);
    self->m_samples = std::move(samples);
    self->m_nRate = sampleRate;
    self->m_nChannels = channels;
    self->m_dStart = startMs;
    *ppChunk = chunk;
    return S_OK;
}

HRESULT CAudioChunk::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv, {{&IID_IAudioChunk, static_cast<IAudioChunk*>(this)}});
}

STDMETHODIMP CAudioChunk::GetStartTime(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    *pMs = m_dStart;
    return S_OK;
}

STDMETHODIMP CAudioChunk::GetDuration(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    *pMs = static_cast<double>(m_samples.size() / m_nChannels) * 1000.0 / m_nRate;
    return S_OK;
}

STDMETHODIMP CAudioChunk::GetData(const BYTE** ppData, int* pBytes)
{
    if (!ppData || !pBytes)
        return E_POINTER;
    *ppData = reinterpret_cast<const BYTE*>(m_samples.data());
    *pBytes = static_cast<int>(m_samples.size() * sizeof(int16_t));
    return S_OK;
}

STDMETHODIMP CAudioChunk::GetFormat(int* pSampleRate, int* pChannels)
{
    if (!pSampleRate || !pChannels)
        return E_POINTER;
    *pSampleRate = m_nRate;
    *pChannels = m_nChannels;
    return S_OK;
}
