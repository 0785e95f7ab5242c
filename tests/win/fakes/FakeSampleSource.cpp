/*
 * Plays back a scripted media source for tests: the script setters and the COM calls share state
 * guarded by m_lock. A seek turns a time into a frame or chunk index with IndexAt and stores it as
 * that stream's next index, and each read takes that index through NextRead and makes a frame or
 * chunk for it. Blocking uses two manual-reset events: the Block calls reset m_hUnblock,
 * WaitWhileBlocked parks callers on it and keeps m_hBlocked set while any wait, and Unblock clears
 * the blocks and sets m_hUnblock. CallScope counts calls that overlap.
 */
#include "tests/win/fakes/FakeSampleSource.h"

#include "tests/win/fakes/FakeAudioChunk.h"
#include "tests/win/fakes/FakeFormats.h"
#include "tests/win/fakes/FakeVideoSample.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kChunkMs = 50.0;

int IndexAt(double ms, double dStart, double dStep)
{
    // A non-positive or NaN step, or a time at or before the start, gives index 0.
    if (!(dStep > 0.0) || !(ms > dStart))
        return 0;
    // Example: start 20, step 40 and 100 ms give floor(2) = 2. The 1e-9 lets a quotient that
    // rounding left just under a whole number reach that number.
    return static_cast<int>(std::floor((ms - dStart) / dStep + 1e-9));
}

} // namespace

// Marks a call that the queue must not overlap with another one.
class FakeSampleSource::CallScope
{
public:
    explicit CallScope(FakeSampleSource& source) : m_source(source)
    {
        // fetch_add returns the count before this call, so a nonzero value means another call is
        // still inside the source.
        if (m_source.m_nInCall.fetch_add(1) != 0)
            ++m_source.m_nOverlaps;
    }
    ~CallScope() { --m_source.m_nInCall; }

private:
    FakeSampleSource& m_source;
};

FakeSampleSource* FakeSampleSource::Create(std::shared_ptr<FakeLiveCount> samplesLive)
{
    return new FakeSampleSource(std::move(samplesLive));
}

// The source itself is not counted in any FakeLiveCount. m_hUnblock starts set, so no call waits,
// and m_hBlocked starts clear.
FakeSampleSource::FakeSampleSource(std::shared_ptr<FakeLiveCount> samplesLive)
    : FakeUnknown(IID_ISampleSource, nullptr), m_samplesLive(std::move(samplesLive)),
      m_hBlocked(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hUnblock(::CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
}

FakeSampleSource::~FakeSampleSource()
{
    // Drops the format references the source still holds.
    SetFormats(nullptr, nullptr);
    ::CloseHandle(m_hUnblock);
    ::CloseHandle(m_hBlocked);
}

void FakeSampleSource::SetVideo(int nFrames, double dStart, double dDuration)
{
    FakeLock::Hold hold(m_lock);
    m_nFrames = nFrames;
    m_dFrameStart = dStart;
    m_dFrameDuration = dDuration;
}

void FakeSampleSource::SetAudio(int nChunks)
{
    FakeLock::Hold hold(m_lock);
    m_nChunks = nChunks;
}

void FakeSampleSource::RefuseVideoAt(int nIndex)
{
    FakeLock::Hold hold(m_lock);
    m_refused.insert(nIndex);
}

void FakeSampleSource::SetFrameMaker(FrameMaker make)
{
    FakeLock::Hold hold(m_lock);
    m_makeFrame = std::move(make);
}

void FakeSampleSource::SetFormats(IUnknown* pVideoFormat, IUnknown* pAudioFormat)
{
    // The new references are taken before the swap, so passing the format already held cannot drop
    // its count to zero in between.
    if (pVideoFormat)
        pVideoFormat->AddRef();
    if (pAudioFormat)
        pAudioFormat->AddRef();
    IUnknown* pOldVideo;
    IUnknown* pOldAudio;
    {
        FakeLock::Hold hold(m_lock);
        pOldVideo = std::exchange(m_pVideoFormat, pVideoFormat);
        pOldAudio = std::exchange(m_pAudioFormat, pAudioFormat);
    }
    // Old formats are released outside the lock, because a last Release runs their destructor.
    if (pOldVideo)
        pOldVideo->Release();
    if (pOldAudio)
        pOldAudio->Release();
}

void FakeSampleSource::SetSeekable(bool bSeekable)
{
    FakeLock::Hold hold(m_lock);
    m_bSeekable = bSeekable;
}

void FakeSampleSource::BlockReadsFrom(Stream stream, int nIndex)
{
    // The event is reset under the same lock that sets the block. A caller that then sees the
    // block finds m_hUnblock clear and waits rather than looping.
    FakeLock::Hold hold(m_lock);
    ::ResetEvent(m_hUnblock);
    State(stream).nBlockFrom = nIndex;
}

// Blocks by call name, so every later read of the stream waits, whatever its index.
void FakeSampleSource::BlockReads(Stream stream) { BlockCalls(stream == Stream::Video ? "ReadVideo" : "ReadAudio"); }

void FakeSampleSource::BlockCalls(const std::string& name)
{
    FakeLock::Hold hold(m_lock);
    ::ResetEvent(m_hUnblock);
    m_blockedCalls.insert(name);
}

bool FakeSampleSource::WaitBlocked(DWORD dwTimeoutMs)
{
    // m_hBlocked stays set until the last waiting call leaves.
    return ::WaitForSingleObject(m_hBlocked, dwTimeoutMs) == WAIT_OBJECT_0;
}

void FakeSampleSource::Unblock()
{
    FakeLock::Hold hold(m_lock);
    // Every block is cleared before m_hUnblock is set, so the waiters' next check under the lock
    // lets them go.
    m_blockedCalls.clear();
    m_video.nBlockFrom = -1;
    m_audio.nBlockFrom = -1;
    ::SetEvent(m_hUnblock);
}

std::vector<FakeSampleSource::Call> FakeSampleSource::Calls() const
{
    FakeLock::Hold hold(m_lock);
    return m_calls;
}

int FakeSampleSource::CountCalls(const std::string& name) const
{
    FakeLock::Hold hold(m_lock);
    int n = 0;
    for (const Call& call : m_calls)
        n += call.name == name;
    return n;
}

void FakeSampleSource::Record(const char* name, double ms)
{
    FakeLock::Hold hold(m_lock);
    // Keeps the priority of the calling thread with each recorded call.
    m_calls.push_back({name, ms, ::GetThreadPriority(::GetCurrentThread())});
}

HRESULT FakeSampleSource::HasVideoStream(int* pHasVideo)
{
    // The hook runs before m_lock is taken.
    m_hooks->Run("HasVideoStream");
    FakeLock::Hold hold(m_lock);
    *pHasVideo = m_nFrames > 0;
    return S_OK;
}

HRESULT FakeSampleSource::HasAudioStream(int* pHasAudio)
{
    FakeLock::Hold hold(m_lock);
    *pHasAudio = m_nChunks > 0;
    return S_OK;
}

HRESULT FakeSampleSource::GetCapability(int, int, VARIANT_BOOL* pValue)
{
    // The stream and capability asked for are ignored, and every query gets the one seekable flag.
    FakeLock::Hold hold(m_lock);
    *pValue = m_bSeekable ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

void FakeSampleSource::Seek(Stream stream, int nNext, const char* name, double ms)
{
    // The hook runs before CallScope and the lock, so calls it makes into the source do not count
    // as overlapping this one.
    m_hooks->Run(name);
    CallScope scope(*this);
    std::optional<FakeLock::Hold> hold;
    // Only a block by name applies to seeks, never a block index. From here on, hold keeps m_lock
    // until the end.
    WaitWhileBlocked(hold, name, [] { return false; });
    m_calls.push_back({name, ms, ::GetThreadPriority(::GetCurrentThread())});
    // Example: a video seek to 130 ms with 40 ms frames from 0 sets the next index to 3. A seek
    // past the end stores an index that the next read answers null for.
    State(stream).nNext = nNext;
    // Any seek allows a stream that ended to be read again: a video seek
    // also sets the audio reading going (its position stays).
    for (StreamState* pState : {&m_video, &m_audio}) {
        pState->bEnded = false;
        pState->nReadsAfterEnd = 0;
    }
}

HRESULT FakeSampleSource::SeekVideoStream(int, int, double ms)
{
    int nNext;
    {
        FakeLock::Hold hold(m_lock);
        // The frame times are read under m_lock, and the lock is released before Seek, which may
        // wait.
        nNext = IndexAt(ms, m_dFrameStart, m_dFrameDuration);
    }
    Seek(Stream::Video, nNext, "SeekVideo", ms);
    return S_OK;
}

HRESULT FakeSampleSource::SeekAudioStream(int, int, double ms)
{
    // Audio chunks are 50 ms long starting at 0, so 130 ms gives chunk 2, which covers 100 to 150
    // ms.
    Seek(Stream::Audio, IndexAt(ms, 0.0, kChunkMs), "SeekAudio", ms);
    return S_OK;
}

HRESULT FakeSampleSource::SkipVideoStream(int, int, double ms)
{
    // Counted for overlaps but never hooked or blocked.
    CallScope scope(*this);
    FakeLock::Hold hold(m_lock);
    m_calls.push_back({"SkipVideo", ms, ::GetThreadPriority(::GetCurrentThread())});
    // Moves on by whole frames only: 100 ms over 40 ms frames skips 2. The end flag is left
    // unchanged, and the index may pass the last frame.
    if (m_dFrameDuration > 0.0 && ms > 0.0)
        m_video.nNext += static_cast<int>(ms / m_dFrameDuration);
    return S_OK;
}

template <class Blocked>
void FakeSampleSource::WaitWhileBlocked(std::optional<FakeLock::Hold>& hold, const char* name, Blocked blocked)
{
    bool waiting = false;
    for (;;) {
        // Each pass takes m_lock again and re-checks both the name block and the predicate.
        hold.emplace(m_lock);
        const bool block = m_blockedCalls.count(name) != 0 || blocked();
        // m_nWaiting counts the callers currently parked, each once per wait. m_hBlocked is set
        // while the count is nonzero and reset when the last caller leaves.
        if (block != waiting) {
            waiting = block;
            m_nWaiting += waiting ? 1 : -1;
            if (m_nWaiting != 0)
                ::SetEvent(m_hBlocked);
            else
                ::ResetEvent(m_hBlocked);
        }
        if (!block)
            return;
        // The lock is dropped before sleeping so that Unblock can take it. Waking up is only a cue
        // to check again.
        hold.reset();
        ::WaitForSingleObject(m_hUnblock, INFINITE);
    }
}

int FakeSampleSource::NextRead(Stream stream, int nCount, const char* name)
{
    // Recorded before any wait, so a blocked read already shows in Calls, with ms 0.
    Record(name, 0.0);
    StreamState& state = State(stream);
    std::optional<FakeLock::Hold> hold;
    // Blocks while the stream's next index has reached its block index.
    WaitWhileBlocked(hold, name, [&] { return state.nBlockFrom >= 0 && state.nNext >= state.nBlockFrom; });
    // After a null answer, one more read is allowed. From the second read on, each one adds to
    // ReadsPastEnd until a seek clears the flag.
    if (state.bEnded && ++state.nReadsAfterEnd > 1)
        ++m_nReadsPastEnd;
    // At or past the count the index is not advanced, so every later read also answers null.
    if (state.nNext >= nCount) {
        state.bEnded = true;
        return -1;
    }
    return state.nNext++;
}

HRESULT FakeSampleSource::ReadVideoSample(int, int, IUnknown** ppSample)
{
    CallScope scope(*this);
    int nFrames;
    {
        FakeLock::Hold hold(m_lock);
        // The count is copied first, since NextRead takes and releases m_lock itself.
        nFrames = m_nFrames;
    }
    const int nIndex = NextRead(Stream::Video, nFrames, "ReadVideo");
    *ppSample = nullptr;
    if (nIndex < 0)
        return S_FALSE;
    // Frame times come from the current script: start 10 and duration 40 give index 3 a start of
    // 130.
    FakeLock::Hold hold(m_lock);
    const double dStart = m_dFrameStart + nIndex * m_dFrameDuration;
    // A refused index hands out an audio chunk in place of a frame. A frame maker, when set, runs
    // with m_lock held. A default frame shares m_hooks, so the source's GetStartTime hook fires on
    // it.
    if (m_refused.count(nIndex))
        *ppSample = FakeAudioChunk::Create(nIndex, m_samplesLive);
    else if (m_makeFrame)
        *ppSample = m_makeFrame(nIndex, dStart, m_dFrameDuration);
    else
        *ppSample = FakeVideoSample::Create(nIndex, dStart, m_dFrameDuration, m_samplesLive, m_hooks);
    return S_OK;
}

HRESULT FakeSampleSource::ReadAudioSample(int, int, double, IUnknown** ppSample)
{
    CallScope scope(*this);
    int nChunks;
    {
        FakeLock::Hold hold(m_lock);
        nChunks = m_nChunks;
    }
    const int nIndex = NextRead(Stream::Audio, nChunks, "ReadAudio");
    *ppSample = nIndex < 0 ? nullptr : FakeAudioChunk::Create(nIndex, m_samplesLive);
    return nIndex < 0 ? S_FALSE : S_OK;
}

HRESULT FakeSampleSource::GetVideoStreamFormat(int, IUnknown** ppFormat)
{
    m_hooks->Run("GetVideoFormat");
    std::optional<FakeLock::Hold> hold;
    // Can be blocked by the name GetVideoFormat, and returns with m_lock held.
    WaitWhileBlocked(hold, "GetVideoFormat", [] { return false; });
    *ppFormat = m_pVideoFormat;
    // With no format set, *ppFormat stays null and the call returns E_NOTIMPL. Otherwise the
    // caller gets a reference of its own.
    if (!m_pVideoFormat)
        return E_NOTIMPL;
    m_pVideoFormat->AddRef();
    return S_OK;
}

HRESULT FakeSampleSource::GetAudioStreamFormat(int, IUnknown** ppFormat)
{
    // Unlike the video format call, this one is never hooked or blocked.
    FakeLock::Hold hold(m_lock);
    *ppFormat = m_pAudioFormat;
    if (!m_pAudioFormat)
        return E_NOTIMPL;
    m_pAudioFormat->AddRef();
    return S_OK;
}

HRESULT FakeSampleSource::SetAudioStreamFormat(int, IUnknown* pFormat)
{
    // Reads the bits at the moment of the call, -1 for a null or non-audio format, and stores them
    // in the ms field.
    const int nBits = BitsOf(pFormat);
    Record("SetAudioFormat", nBits);
    return S_OK;
}
