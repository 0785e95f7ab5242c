#pragma once

#include <atomic>

#include "FakeUnknown.h"
#include "zavtarvex5.h"

// A stream's video format: only its frame rate is read by the control. A
// clone is a new object of the same rate, counted alike.
class FakeVideoFormat : public FakeUnknown<IVideoFormat>
{
public:
    static FakeVideoFormat* Create(double dFrameRate, std::shared_ptr<FakeLiveCount> live = nullptr)
    {
        return new FakeVideoFormat(dFrameRate, std::move(live));
    }

    HRESULT STDMETHODCALLTYPE Clone(IUnknown** pp) override
    {
        *pp = static_cast<IVideoFormat*>(new FakeVideoFormat(m_dFrameRate, Live()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWidth(int* p) override { return *p = 64, S_OK; }
    HRESULT STDMETHODCALLTYPE GetHeight(int* p) override { return *p = 48, S_OK; }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* p) override { return *p = m_dFrameRate, S_OK; }
    HRESULT STDMETHODCALLTYPE GetAspectX(int* p) override { return *p = 1, S_OK; }
    HRESULT STDMETHODCALLTYPE GetAspectY(int* p) override { return *p = 1, S_OK; }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(int* p) override { return *p = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE SetPixelFormat(int) override { return S_OK; }

private:
    FakeVideoFormat(double dFrameRate, std::shared_ptr<FakeLiveCount> live)
        : FakeUnknown(IID_IVideoFormat, std::move(live)), m_dFrameRate(dFrameRate)
    {
    }

    const double m_dFrameRate;
};

// An audio format: the control sets its sample width. A clone is a new
// object of the same width, counted alike.
class FakeAudioFormat : public FakeUnknown<IAudioFormat>
{
public:
    static FakeAudioFormat* Create(std::shared_ptr<FakeLiveCount> live = nullptr)
    {
        return new FakeAudioFormat(std::move(live));
    }

    int Bits() const { return m_nBits.load(); }

    HRESULT STDMETHODCALLTYPE Clone(IUnknown** pp) override
    {
        auto* copy = new FakeAudioFormat(Live());
        copy->m_nBits.store(m_nBits.load());
        *pp = static_cast<IAudioFormat*>(copy);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBitsPerSample(int bits) override { return m_nBits.store(bits), S_OK; }
    HRESULT STDMETHODCALLTYPE GetBitsPerSample(int* p) override { return *p = m_nBits.load(), S_OK; }
    HRESULT STDMETHODCALLTYPE GetSampleRate(int* p) override { return *p = 44100, S_OK; }
    HRESULT STDMETHODCALLTYPE GetChannels(int* p) override { return *p = 2, S_OK; }

private:
    explicit FakeAudioFormat(std::shared_ptr<FakeLiveCount> live) : FakeUnknown(IID_IAudioFormat, std::move(live)) {}

    std::atomic<int> m_nBits{8};
};

// The bits per sample of any audio format object, -1 when it is none.
inline int BitsOf(IUnknown* pFormat)
{
    int nBits = -1;
    IAudioFormat* pAudio = nullptr;
    if (pFormat && SUCCEEDED(pFormat->QueryInterface(IID_IAudioFormat, reinterpret_cast<void**>(&pAudio))) &&
        pAudio) {
        pAudio->GetBitsPerSample(&nBits);
        pAudio->Release();
    }
    return nBits;
}
