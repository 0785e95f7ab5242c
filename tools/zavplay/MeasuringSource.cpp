/*
 * Wraps the companion sample source so every video frame the control reads is logged into
 * CPresentations twice. It is logged once when ReadVideoSample hands the frame out (FrameRead) and
 * again each time the control asks for plane 0 (FramePrepared). CMeasuringSource forwards every
 * call to the inner source and swaps each returned frame for a CFrameProbe. The probe forwards
 * every call to the real frame. Both objects hold the log only by reference, so the log must
 * outlive every frame the control still holds.
 */
#include "tools/zavplay/MeasuringSource.h"

namespace {

// One frame as the control sees it: the source's frame, which tells the log
// when its first plane is read.
class CFrameProbe final : public IVideoSample
{
public:
    // Takes its own reference to the inner frame, which is released when the probe's count reaches
    // zero.
    CFrameProbe(IVideoSample* inner, CPresentations& log) : m_pInner(inner), m_log(log) { inner->AddRef(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IVideoSample))
            return E_NOINTERFACE;
        *ppv = static_cast<IVideoSample*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRefs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = --m_nRefs;
        if (n == 0) {
            m_pInner->Release();
            delete this;
        }
        return n;
    }

    STDMETHODIMP SendCommand(int code, IUnknown* in, IUnknown** out) override { return m_pInner->SendCommand(code, in, out); }
    STDMETHODIMP GetVideoFormat(IUnknown** pp) override { return m_pInner->GetVideoFormat(pp); }
    STDMETHODIMP GetStartTime(double* p) override { return m_pInner->GetStartTime(p); }
    STDMETHODIMP SetStartTime(double ms) override { return m_pInner->SetStartTime(ms); }
    STDMETHODIMP GetDuration(double* p) override { return m_pInner->GetDuration(p); }
    STDMETHODIMP SetDuration(double ms) override { return m_pInner->SetDuration(ms); }
    // Every request for plane 0 reports the frame's start time as prepared before the plane is
    // fetched; if GetStartTime fails, 0.0 is reported.
    STDMETHODIMP GetPlane(int index, BYTE** pp) override
    {
        if (index == 0) {
            double startMs = 0.0;
            m_pInner->GetStartTime(&startMs);
            m_log.FramePrepared(startMs);
        }
        return m_pInner->GetPlane(index, pp);
    }
    STDMETHODIMP GetPitch(int index, int* p) override { return m_pInner->GetPitch(index, p); }

private:
    IVideoSample* const m_pInner; // one reference
    CPresentations& m_log;
    // Starts at 1: the creator owns the first reference, and ReadVideoSample hands it to its
    // caller.
    std::atomic<ULONG> m_nRefs{1};
};

} // namespace

CMeasuringSource::CMeasuringSource(ISampleSource* inner, CPresentations& log) : m_pInner(inner), m_log(log)
{
    inner->AddRef();
}

CMeasuringSource::~CMeasuringSource() { m_pInner->Release(); }

STDMETHODIMP CMeasuringSource::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ISampleSource))
        return E_NOINTERFACE;
    *ppv = static_cast<ISampleSource*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CMeasuringSource::AddRef() { return ++m_nRefs; }

// The destructor is private, so the object can only be destroyed here, when the count reaches 0.
STDMETHODIMP_(ULONG) CMeasuringSource::Release()
{
    const ULONG n = --m_nRefs;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CMeasuringSource::ReadVideoSample(int s, int f, IUnknown** pp)
{
    if (!pp)
        return E_POINTER;
    // The inner result is returned unchanged; a sample is wrapped whenever one came back, even
    // with a failing hr.
    const HRESULT hr = m_pInner->ReadVideoSample(s, f, pp);
    IVideoSample* frame = nullptr;
    // Only samples exposing IVideoSample are wrapped; anything else passes through as the inner
    // source made it.
    if (*pp && SUCCEEDED((*pp)->QueryInterface(IID_IVideoSample, reinterpret_cast<void**>(&frame))) && frame) {
        double startMs = 0.0;
        frame->GetStartTime(&startMs);
        m_log.FrameRead(startMs);
        (*pp)->Release();
        *pp = static_cast<IVideoSample*>(new CFrameProbe(frame, m_log));
        // Drops the reference from QueryInterface. The probe took its own reference in its
        // constructor, so the inner frame is left with exactly one, the probe's, and the caller
        // holds the probe's single reference.
        frame->Release();
    }
    return hr;
}
