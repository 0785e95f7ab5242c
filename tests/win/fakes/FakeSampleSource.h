#pragma once

#include "tests/win/fakes/CallHooks.h"
#include "tests/win/fakes/FakeLock.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A scripted media source. Video: frame i starts at start + i * duration;
// audio: chunk i covers [i * 50, (i + 1) * 50) ms. A seek moves the next read
// to the frame or chunk at that time; past the last one a read answers null.
//
// It records every call, counts the references it was given, notices two
// calls at once (reads, seeks and skips: the calls the queue must serialise)
// and more than one read of a stream after it answered null until a seek
// (of either stream).
// Its reads, seeks and video format call can be made to block until the
// test lets them go, or to call back first, as a source that calls its host
// does.
class FakeSampleSource : public FakeUnknown<ISampleSource>
{
public:
    enum class Stream { Video, Audio };
    struct Call
    {
        // "SeekVideo", "SeekAudio", "SkipVideo", "ReadVideo", "ReadAudio",
        // "SetAudioFormat" (ms: the format's bits per sample at the call)
        std::string name;
        double ms;
        int nPriority; // of the calling thread
    };

    static FakeSampleSource* Create(std::shared_ptr<FakeLiveCount> samplesLive = nullptr);

    // Script; set before the queue reads.
    void SetVideo(int nFrames, double dStart, double dDuration);
    void SetAudio(int nChunks);
    // The object read at this video index does not answer IVideoSample.
    void RefuseVideoAt(int nIndex);
    // Video reads give what make returns (one reference, handed over) in
    // place of a FakeVideoSample, with the script's times for the index.
    // Called with the source's lock held.
    using FrameMaker = std::function<IUnknown*(int nIndex, double dStart, double dDuration)>;
    void SetFrameMaker(FrameMaker make);
    // What the stream format calls give out (a reference each), null by
    // default; and the answer to the seek capability (yes by default).
    void SetFormats(IUnknown* pVideoFormat, IUnknown* pAudioFormat);
    void SetSeekable(bool bSeekable);
    // The reads from this index on (of either stream) wait until Unblock.
    void BlockReadsFrom(Stream stream, int nIndex);

    // The next read of the stream (and each one after it) waits until
    // Unblock; so does every call named ("ReadVideo", "ReadAudio",
    // "SeekVideo", "SeekAudio", "GetVideoFormat"). WaitBlocked tells when a
    // call is waiting; Unblock lets every waiting call go.
    void BlockReads(Stream stream);
    void BlockCalls(const std::string& name);
    bool WaitBlocked(DWORD dwTimeoutMs);
    void Unblock();
    // The next call named ("GetVideoFormat", "SeekVideo", "SeekAudio",
    // "HasVideoStream", or "GetStartTime" of any frame the source made
    // itself, with no frame maker) runs hook first, once, on the calling
    // thread and outside the source's lock.
    void HookNext(const std::string& name, std::function<void()> hook) { m_hooks->Set(name, std::move(hook)); }

    std::vector<Call> Calls() const;
    int CountCalls(const std::string& name) const;
    int Overlaps() const { return m_nOverlaps.load(); }
    int ReadsPastEnd() const { return m_nReadsPastEnd.load(); }
    bool InCall() const { return m_nInCall.load() != 0; }

    HRESULT STDMETHODCALLTYPE HasVideoStream(int* pHasVideo) override;
    HRESULT STDMETHODCALLTYPE HasAudioStream(int* pHasAudio) override;
    HRESULT STDMETHODCALLTYPE GetCapability(int stream, int capability, VARIANT_BOOL* pValue) override;
    HRESULT STDMETHODCALLTYPE SeekVideoStream(int stream, int flags, double ms) override;
    HRESULT STDMETHODCALLTYPE SeekAudioStream(int stream, int flags, double ms) override;
    HRESULT STDMETHODCALLTYPE SkipVideoStream(int stream, int flags, double ms) override;
    HRESULT STDMETHODCALLTYPE ReadVideoSample(int stream, int flags, IUnknown** ppSample) override;
    HRESULT STDMETHODCALLTYPE ReadAudioSample(int stream, int flags, double lengthMs,
                                              IUnknown** ppSample) override;
    HRESULT STDMETHODCALLTYPE GetVideoStreamFormat(int stream, IUnknown** ppFormat) override;
    HRESULT STDMETHODCALLTYPE GetAudioStreamFormat(int stream, IUnknown** ppFormat) override;
    HRESULT STDMETHODCALLTYPE SetAudioStreamFormat(int stream, IUnknown* pFormat) override;

private:
    explicit FakeSampleSource(std::shared_ptr<FakeLiveCount> samplesLive);
    ~FakeSampleSource() override;

    class CallScope;
    struct StreamState
    {
        int nNext = 0;
        bool bEnded = false;  // answered null since the last seek
        int nReadsAfterEnd = 0;
        int nBlockFrom = -1; // reads from this index block; -1 none
    };
    StreamState& State(Stream stream) { return stream == Stream::Video ? m_video : m_audio; }
    void Record(const char* name, double ms);
    void Seek(Stream stream, int nNext, const char* name, double ms);
    // Blocks if asked; then takes the next index or -1 at the end.
    int NextRead(Stream stream, int nCount, const char* name);
    // Waits while the call named is blocked, or while blocked() says so;
    // returns with m_lock held by `hold`.
    template <class Blocked>
    void WaitWhileBlocked(std::optional<FakeLock::Hold>& hold, const char* name, Blocked blocked);

    const std::shared_ptr<FakeLiveCount> m_samplesLive;
    mutable FakeLock m_lock;
    HANDLE m_hBlocked; // manual-reset: a call is waiting
    HANDLE m_hUnblock; // manual-reset: calls may go on
    std::set<std::string> m_blockedCalls;
    const std::shared_ptr<CallHooks> m_hooks = std::make_shared<CallHooks>(); // shared with the frames made
    int m_nWaiting = 0;
    std::vector<Call> m_calls;
    StreamState m_video;
    StreamState m_audio;
    int m_nFrames = 0;
    double m_dFrameStart = 0.0;
    double m_dFrameDuration = 40.0;
    int m_nChunks = 0;
    std::set<int> m_refused;
    FrameMaker m_makeFrame;
    IUnknown* m_pVideoFormat = nullptr; // one reference each
    IUnknown* m_pAudioFormat = nullptr;
    bool m_bSeekable = true;
    std::atomic<int> m_nInCall{0};
    std::atomic<int> m_nOverlaps{0};
    std::atomic<int> m_nReadsPastEnd{0};
};
