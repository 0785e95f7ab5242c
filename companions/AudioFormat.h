#pragma once

#include <windows.h>

#include "com/ObjectRoot.h"
#include "zavtarvex5.h"

struct AudioFormatInfo
{
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;
};

// An audio format: PCM sample rate, channel count and sample size. A fresh
// object describes 44.1 kHz stereo with 16-bit samples.
class CAudioFormat : public zav::CComObjectRoot, public IAudioFormat, public IAudioFormatSetup
{
public:
    static HRESULT Create(const AudioFormatInfo& info, IUnknown** ppFormat);
    // The values of any object answering IAudioFormat; false when it does not.
    static bool Read(IUnknown* format, AudioFormatInfo& info);

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    // IAudioFormat
    STDMETHODIMP Clone(IUnknown** ppCopy) override;
    STDMETHODIMP SetBitsPerSample(int bits) override;
    STDMETHODIMP GetBitsPerSample(int* pBits) override;
    STDMETHODIMP GetSampleRate(int* pRate) override;
    STDMETHODIMP GetChannels(int* pChannels) override;

    // IAudioFormatSetup
    STDMETHODIMP SetSampleRate(int rate) override;
    STDMETHODIMP SetChannels(int channels) override;

private:
    HRESULT Get(int AudioFormatInfo::*field, int* out);
    HRESULT Set(int AudioFormatInfo::*field, int value);
    AudioFormatInfo Snapshot();

    AudioFormatInfo m_info; // guarded by the object lock
};
