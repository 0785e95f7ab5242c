#pragma once

#include <windows.h>

#include <memory>

#include "com/Lock.h"
#include "com/ObjectRoot.h"
#include "com/RefCounted.h"
#include "companions/AudioTracks.h"
#include "companions/FramePool.h"
#include "companions/VideoTracks.h"
#include "zavtarvex5.h"

// A media source reading a YUV4MPEG2 file (with an optional WAV file for its
// sound) or generating a pattern and a tone. Frame i starts at i times the
// frame duration; audio chunks are interleaved 16-bit PCM (IAudioChunk), at
// the rate and channel count of the last SetAudioStreamFormat.
// Reads past the end answer null as often as they are made. A frame's memory
// serves a later read once every holder has let the frame go.
class CSampleSource : public zav::CComObjectRoot, public ISampleSource, public ISampleSourceSetup
{
public:
    void FinalRelease();

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    // ISampleSource
    STDMETHODIMP HasVideoStream(int* pHasVideo) override;
    STDMETHODIMP HasAudioStream(int* pHasAudio) override;
    STDMETHODIMP GetCapability(int stream, int capability, VARIANT_BOOL* pValue) override;
    STDMETHODIMP SeekVideoStream(int stream, int flags, double ms) override;
    STDMETHODIMP SeekAudioStream(int stream, int flags, double ms) override;
    STDMETHODIMP SkipVideoStream(int stream, int flags, double ms) override;
    STDMETHODIMP ReadVideoSample(int stream, int flags, IUnknown** ppSample) override;
    STDMETHODIMP ReadAudioSample(int stream, int flags, double lengthMs, IUnknown** ppSample) override;
    STDMETHODIMP GetVideoStreamFormat(int stream, IUnknown** ppFormat) override;
    STDMETHODIMP GetAudioStreamFormat(int stream, IUnknown** ppFormat) override;
    STDMETHODIMP SetAudioStreamFormat(int stream, IUnknown* pFormat) override;

    // ISampleSourceSetup
    STDMETHODIMP OpenFiles(BSTR y4mPath, BSTR wavPath) override;
    STDMETHODIMP UseGenerator(int width, int height, double fps, double durationMs, int withAudio) override;

private:
    using Guard = zav::CLockGuard<zav::CCriticalSection>;

    HRESULT Fail(HRESULT hr, const wchar_t* description);
    void Replace(std::shared_ptr<const CVideoTrack> video, std::shared_ptr<const CAudioTrack> audio);

    const zav::CRefPtr<CFramePool> m_spFrames{new CFramePool}; // in the video track's format
    zav::CCriticalSection m_cs; // everything below
    std::shared_ptr<const CVideoTrack> m_video;
    std::shared_ptr<const CAudioTrack> m_audio;        // as delivered
    std::shared_ptr<const CAudioTrack> m_audioOriginal; // as opened or made
    double m_dVideoPos = 0.0;   // ms: the next read gives the frame shown then
    int64_t m_nAudioPos = 0;    // sample frame of the next read
};
