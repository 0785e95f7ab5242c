/*
 * Declares the chunk object. Its samples, rate, channel count and start time are set once by
 * Create and afterwards only read through the IAudioChunk getters.
 */
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "com/ObjectRoot.h"
#include "zavtarvex5.h"

// A chunk of interleaved 16-bit PCM from the media source; never changes.
class CAudioChunk : public zav::CComObjectRoot, public IAudioChunk
{
public:
    static HRESULT Create(std::vector<int16_t>&& samples, int sampleRate, int channels, double startMs,
                          IUnknown** ppChunk);

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    STDMETHODIMP GetStartTime(double* pMs) override;
    STDMETHODIMP GetDuration(double* pMs) override;
    STDMETHODIMP GetData(const BYTE** ppData, int* pBytes) override;
    STDMETHODIMP GetFormat(int* pSampleRate, int* pChannels) override;

private:
    // Interleaved: the samples of frame n start at index n * channels.
    std::vector<int16_t> m_samples;
    int m_nRate = 0;
    int m_nChannels = 0;
    double m_dStart = 0.0;
};
