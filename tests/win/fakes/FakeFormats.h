#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

// What a fake video format reports.
struct FormatValues
{
    int width = 320;
    int height = 240;
    int aspectX = 0;
    int aspectY = 0;
    double frameRate = 25.0;
};

// A video format with fixed values but a settable pixel format. A clone is
// a new object of the same values, counted alike, or nothing when told.
class FakeVideoFormat : public FakeUnknown<IVideoFormat>
{
public:
    // The next QueryInterface runs hook first, once, on the calling thread.
    // Set before the format is handed over.
    void HookNextQuery(std::function<void()> hook)
    {
        m_onQuery = std::move(hook);
        m_bQueryHooked.store(true);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (m_bQueryHooked.exchange(false))
            m_onQuery();
        return FakeUnknown::QueryInterface(riid, ppv);
    }

    static FakeVideoFormat* Create(FormatValues values, std::shared_ptr<FakeLiveCount> live = nullptr)
    {
        return new FakeVideoFormat(values, std::move(live));
    }
    // A stream's format, of which the control reads only the frame rate.
    static FakeVideoFormat* WithRate(double dFrameRate, std::shared_ptr<FakeLiveCount> live = nullptr)
    {
        return Create({64, 48, 1, 1, dFrameRate}, std::move(live));
    }

    HRESULT STDMETHODCALLTYPE Clone(IUnknown** pp) override
    {
        *pp = nullptr;
        if (m_bCloneGivesNothing)
            return E_FAIL;
        auto* copy = new FakeVideoFormat(m_values, Live());
        copy->m_nPixelFormat.store(m_nPixelFormat.load());
        *pp = static_cast<IVideoFormat*>(copy);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWidth(int* p) override { return *p = m_values.width, S_OK; }
    HRESULT STDMETHODCALLTYPE GetHeight(int* p) override { return *p = m_values.height, S_OK; }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* p) override { return *p = m_values.frameRate, S_OK; }
    HRESULT STDMETHODCALLTYPE GetAspectX(int* p) override { return *p = m_values.aspectX, S_OK; }
    HRESULT STDMETHODCALLTYPE GetAspectY(int* p) override { return *p = m_values.aspectY, S_OK; }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(int* p) override { return *p = m_nPixelFormat.load(), S_OK; }
    HRESULT STDMETHODCALLTYPE SetPixelFormat(int code) override { return m_nPixelFormat.store(code), S_OK; }

    // Set before the format is handed over.
    bool m_bCloneGivesNothing = false;

private:
    FakeVideoFormat(FormatValues values, std::shared_ptr<FakeLiveCount> live)
        : FakeUnknown(IID_IVideoFormat, std::move(live)), m_values(values)
    {
    }

    const FormatValues m_values;
    std::atomic<int> m_nPixelFormat{0};
    std::function<void()> m_onQuery;
    std::atomic<bool> m_bQueryHooked{false};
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
