#pragma once

#include <windows.h>

#include <atomic>

#include "tools/zavplay/Presentations.h"
#include "zavtarvex5.h"

// The host's media source as the control gets it: the companion source,
// passed through unchanged, except that each frame comes wrapped so the
// host learns when the control read it and when it prepared it for display
// (the transform reads its first plane then). Called on the control's
// reader threads and its playback thread.
class CMeasuringSource final : public ISampleSource
{
public:
    // Takes a reference to inner; the log outlives the object.
    CMeasuringSource(ISampleSource* inner, CPresentations& log);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP HasVideoStream(int* p) override { return m_pInner->HasVideoStream(p); }
    STDMETHODIMP HasAudioStream(int* p) override { return m_pInner->HasAudioStream(p); }
    STDMETHODIMP GetCapability(int s, int c, VARIANT_BOOL* p) override { return m_pInner->GetCapability(s, c, p); }
    STDMETHODIMP SeekVideoStream(int s, int f, double ms) override { return m_pInner->SeekVideoStream(s, f, ms); }
    STDMETHODIMP SeekAudioStream(int s, int f, double ms) override { return m_pInner->SeekAudioStream(s, f, ms); }
    STDMETHODIMP SkipVideoStream(int s, int f, double ms) override { return m_pInner->SkipVideoStream(s, f, ms); }
    STDMETHODIMP ReadVideoSample(int s, int f, IUnknown** pp) override;
    STDMETHODIMP ReadAudioSample(int s, int f, double ms, IUnknown** pp) override
    {
        return m_pInner->ReadAudioSample(s, f, ms, pp);
    }
    STDMETHODIMP GetVideoStreamFormat(int s, IUnknown** pp) override { return m_pInner->GetVideoStreamFormat(s, pp); }
    STDMETHODIMP GetAudioStreamFormat(int s, IUnknown** pp) override { return m_pInner->GetAudioStreamFormat(s, pp); }
    STDMETHODIMP SetAudioStreamFormat(int s, IUnknown* p) override { return m_pInner->SetAudioStreamFormat(s, p); }

private:
    ~CMeasuringSource();

    ISampleSource* const m_pInner; // one reference
    CPresentations& m_log;
    std::atomic<ULONG> m_nRefs{1};
};
