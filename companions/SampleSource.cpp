/*
 * Serves a video track and an audio track, shared through pointers under one critical section.
 * OpenFiles and UseGenerator build new tracks without the lock, and Replace swaps them in and
 * resets both read positions. The video position is kept in milliseconds and turned into a frame
 * index on each read. The audio position is a sample-frame index advanced by each chunk.
 * SetAudioStreamFormat always converts from the track as opened, so format changes do not stack
 * conversions.
 */
#include "companions/SampleSource.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "com/Boundary.h"
#include "com/ErrorInfo.h"
#include "companions/AudioChunk.h"
#include "companions/AudioFormat.h"
#include "companions/MediaLimits.h"
#include "companions/VideoFrame.h"

namespace {

// "The file is not a supported media file."
constexpr HRESULT kErrMediaFile = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0A01);

constexpr double kMaxFps = 1000.0;
constexpr double kMaxDurationMs = 24.0 * 3600.0 * 1000.0;
constexpr double kMaxChunkMs = 10000.0;
// Format of the generated tone.
constexpr int kToneRate = 44100;
constexpr int kToneChannels = 2;

// Stream -1 and stream 0 both name the single stream; any other is E_INVALIDARG.
bool IsDefaultStream(int stream) { return stream == -1 || stream == 0; }

bool IsEmpty(BSTR text) { return !text || ::SysStringLen(text) == 0; }

// Copies each char into a wchar_t one by one, with no code-page conversion.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The frame shown at ms, or FrameCount() at or past the end: compared in
// double first, as a far or infinite position has no int64_t index. Slack
// for positions computed as index times duration.
int64_t FrameAt(double ms, const CVideoTrack& track)
{
    // The 1e-6 is in frames. Example: at 30 fps a position of 3 × 33.333… may come out as
    // 99.99999999. Divided by 33.333… that is 2.9999999997, which the slack lifts to frame 3. An
    // infinite position fails the comparison and gives FrameCount().
    const double frame = std::floor(ms / track.FrameDuration() + 1e-6);
    return frame < static_cast<double>(track.FrameCount()) ? static_cast<int64_t>(frame) : track.FrameCount();
}

} // namespace

void CSampleSource::FinalRelease() { m_spFrames->Close(); }

HRESULT CSampleSource::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_ISampleSource, static_cast<ISampleSource*>(this)},
                                     {&IID_ISampleSourceSetup, static_cast<ISampleSourceSetup*>(this)}});
}

HRESULT CSampleSource::Fail(HRESULT hr, const wchar_t* description)
{
    return zav::ReportError(CLSID_SampleSource, IID_ISampleSourceSetup, hr, description);
}

// The frame pool's format changes only when there is video. Both audio pointers take the new
// track, so a conversion from an earlier SetAudioStreamFormat is dropped. Tracks arrive already
// built, so a failed open never reaches here and the previous tracks stay.
void CSampleSource::Replace(std::shared_ptr<const CVideoTrack> video, std::shared_ptr<const CAudioTrack> audio)
{
    Guard g(m_cs);
    if (video)
        m_spFrames->SetFormat(video->Format());
    m_video = std::move(video);
    m_audioOriginal = audio;
    m_audio = std::move(audio);
    m_dVideoPos = 0.0;
    m_nAudioPos = 0;
}

// --- Setup -------------------------------------------------------------

STDMETHODIMP CSampleSource::OpenFiles(BSTR y4mPath, BSTR wavPath)
{
    // Either path may be empty to open only video or only sound; the missing track becomes null in
    // Replace.
    if (IsEmpty(y4mPath) && IsEmpty(wavPath))
        return Fail(E_INVALIDARG, L"No file to open.");
    try {
        std::shared_ptr<const CVideoTrack> video;
        std::shared_ptr<const CAudioTrack> audio;
        std::string error;
        if (!IsEmpty(y4mPath)) {
            auto file = std::make_shared<CMappedFile>();
            const HRESULT hr = file->Open(y4mPath);
            if (FAILED(hr))
                return Fail(hr, (L"Cannot read the video file " + std::wstring(y4mPath) + L".").c_str());
            Y4mStream stream;
            // The parser's own message becomes the error description under kErrMediaFile.
            if (!ParseY4m(file->Data(), file->Size(), stream, &error))
                return Fail(kErrMediaFile, Widen(error).c_str());
            video = std::make_shared<CY4mTrack>(std::move(file), std::move(stream));
        }
        if (!IsEmpty(wavPath)) {
            auto file = std::make_shared<CMappedFile>();
            const HRESULT hr = file->Open(wavPath);
            if (FAILED(hr))
                return Fail(hr, (L"Cannot read the sound file " + std::wstring(wavPath) + L".").c_str());
            WavStream stream;
            if (!ParseWav(file->Data(), file->Size(), stream, &error))
                return Fail(kErrMediaFile, Widen(error).c_str());
            audio = std::make_shared<CWavTrack>(std::move(file), stream);
        }
        Replace(std::move(video), std::move(audio));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return Fail(E_OUTOFMEMORY, L"Out of memory.");
    }
}

STDMETHODIMP CSampleSource::UseGenerator(int width, int height, double fps, double durationMs, int withAudio)
{
    // Every argument is checked before anything is allocated. The tone lasts as long as the
    // pattern.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return Fail(E_INVALIDARG, L"The picture size is out of range.");
    if (!std::isfinite(fps) || fps <= 0.0 || fps > kMaxFps)
        return Fail(E_INVALIDARG, L"The frame rate is out of range.");
    if (!std::isfinite(durationMs) || durationMs <= 0.0 || durationMs > kMaxDurationMs)
        return Fail(E_INVALIDARG, L"The duration is out of range.");
    try {
        std::shared_ptr<const CAudioTrack> audio;
        if (withAudio)
            audio = std::make_shared<CToneTrack>(kToneRate, kToneChannels, durationMs);
        Replace(std::make_shared<CPatternTrack>(width, height, fps, durationMs), std::move(audio));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return Fail(E_OUTOFMEMORY, L"Out of memory.");
    }
}

// --- Streams -----------------------------------------------------------

STDMETHODIMP CSampleSource::HasVideoStream(int* pHasVideo)
{
    if (!pHasVideo)
        return E_POINTER;
    Guard g(m_cs);
    *pHasVideo = m_video ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CSampleSource::HasAudioStream(int* pHasAudio)
{
    if (!pHasAudio)
        return E_POINTER;
    Guard g(m_cs);
    *pHasAudio = m_audio ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CSampleSource::GetCapability(int, int capability, VARIANT_BOOL* pValue)
{
    if (!pValue)
        return E_POINTER;
    Guard g(m_cs);
    // Only kSrcCapSeekable is reported, and only while some track is loaded; the stream argument
    // is ignored.
    const bool seekable = capability == kSrcCapSeekable && (m_video || m_audio);
    *pValue = seekable ? VARIANT_TRUE : VARIANT_FALSE;
    return seekable ? S_OK : S_FALSE;
}

STDMETHODIMP CSampleSource::SeekVideoStream(int stream, int, double ms)
{
    if (!IsDefaultStream(stream))
        return E_INVALIDARG;
    Guard g(m_cs);
    // Negative, NaN and infinite positions become 0. The position is stored even without video.
    m_dVideoPos = std::isfinite(ms) && ms > 0.0 ? ms : 0.0;
    return S_OK;
}

STDMETHODIMP CSampleSource::SkipVideoStream(int stream, int, double ms)
{
    if (!IsDefaultStream(stream))
        return E_INVALIDARG;
    // Unlike a seek, a bad skip is rejected rather than clamped. The skip adds to the current
    // position, which after a read is the start of the next frame.
    if (!std::isfinite(ms) || ms < 0.0)
        return E_INVALIDARG;
    Guard g(m_cs);
    m_dVideoPos += ms;
    return S_OK;
}

STDMETHODIMP CSampleSource::SeekAudioStream(int stream, int, double ms)
{
    if (!IsDefaultStream(stream))
        return E_INVALIDARG;
    Guard g(m_cs);
    if (!m_audio)
        return S_FALSE;
    // Rounds to the nearest sample frame, compared in double before the cast. Example: 10.01 ms at
    // 44100 Hz gives 441.441, so frame 441. A position past the end becomes FrameCount().
    const double frame = std::isfinite(ms) && ms > 0.0 ? std::round(ms * m_audio->SampleRate() / 1000.0) : 0.0;
    m_nAudioPos = frame < static_cast<double>(m_audio->FrameCount()) ? static_cast<int64_t>(frame)
                                                                     : m_audio->FrameCount();
    return S_OK;
}

STDMETHODIMP CSampleSource::ReadVideoSample(int stream, int, IUnknown** ppSample)
{
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    if (!IsDefaultStream(stream))
        return E_INVALIDARG;
    Guard g(m_cs);
    if (!m_video)
        return S_FALSE;
    const CVideoTrack& track = *m_video;
    const int64_t index = FrameAt(m_dVideoPos, track);
    // Stays S_FALSE on every later read until a seek.
    if (index >= track.FrameCount())
        return S_FALSE;
    const double duration = track.FrameDuration();
    return zav::CatchHResult([&] {
        zav::CComPtr<CVideoFrame> frame;
        frame.Attach(m_spFrames->Take(static_cast<double>(index) * duration, duration));
        if (!frame)
            return E_OUTOFMEMORY;
        track.Fill(index, frame->Pixels());
        *ppSample = frame.Detach();
        // The position moves to the start of the next frame, not the old position plus one
        // duration. Example: with 40 ms frames, position 50 reads frame 1 (40–80 ms) and moves to
        // 80. It is updated last, so a failed read leaves it unchanged.
        m_dVideoPos = static_cast<double>(index + 1) * duration;
        return S_OK;
    });
}

STDMETHODIMP CSampleSource::ReadAudioSample(int stream, int, double lengthMs, IUnknown** ppSample)
{
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    if (!IsDefaultStream(stream) || !std::isfinite(lengthMs) || lengthMs <= 0.0 || lengthMs > kMaxChunkMs)
        return E_INVALIDARG;
    Guard g(m_cs);
    if (!m_audio)
        return S_FALSE;
    const CAudioTrack& track = *m_audio;
    const int64_t left = track.FrameCount() - m_nAudioPos;
    if (left <= 0)
        return S_FALSE;
    // At least one frame is delivered, even when the length rounds to zero. Example: 0.01 ms at
    // 44100 Hz gives 0.441, which rounds to 0 and becomes 1. 10 ms gives 441 frames, or fewer when
    // less is left.
    const int64_t asked = std::max<int64_t>(1, std::llround(lengthMs * track.SampleRate() / 1000.0));
    const auto count = static_cast<int32_t>(std::min(asked, left));
    return zav::CatchHResult([&] {
        std::vector<int16_t> samples(static_cast<size_t>(count) * track.Channels());
        track.Fill(m_nAudioPos, count, samples.data());
        // The chunk's start time comes from the position before it advances, in milliseconds.
        const double start = static_cast<double>(m_nAudioPos) * 1000.0 / track.SampleRate();
        ZAV_RETURN_IF_FAILED(
            CAudioChunk::Create(std::move(samples), track.SampleRate(), track.Channels(), start, ppSample));
        // Advances only after the chunk was created.
        m_nAudioPos += count;
        return S_OK;
    });
}

STDMETHODIMP CSampleSource::GetVideoStreamFormat(int, IUnknown** ppFormat)
{
    if (!ppFormat)
        return E_POINTER;
    *ppFormat = nullptr;
    std::shared_ptr<const CVideoTrack> video;
    {
        Guard g(m_cs);
        // Copies the pointer under the lock and builds the format object after releasing it.
        video = m_video;
    }
    return video ? CVideoFormat::Create(video->Format(), ppFormat) : S_FALSE;
}

STDMETHODIMP CSampleSource::GetAudioStreamFormat(int, IUnknown** ppFormat)
{
    if (!ppFormat)
        return E_POINTER;
    *ppFormat = nullptr;
    std::shared_ptr<const CAudioTrack> audio;
    {
        Guard g(m_cs);
        audio = m_audio;
    }
    // Always reports 16 bits, with the rate and channels of the track as delivered.
    return audio ? CAudioFormat::Create({audio->SampleRate(), audio->Channels(), 16}, ppFormat) : S_FALSE;
}

STDMETHODIMP CSampleSource::SetAudioStreamFormat(int, IUnknown* pFormat)
{
    AudioFormatInfo wanted;
    if (!CAudioFormat::Read(pFormat, wanted))
        return E_INVALIDARG;
    Guard g(m_cs);
    if (!m_audio)
        return S_FALSE;
    const CAudioTrack& track = *m_audio;
    // Asking for the current format changes nothing, even if the format would otherwise be out of
    // range.
    if (wanted.sampleRate == track.SampleRate() && wanted.channels == track.Channels())
        return S_OK;
    if (wanted.sampleRate <= 0 || wanted.sampleRate > kMaxRate || wanted.channels <= 0 ||
        wanted.channels > kMaxChannels)
        return Fail(E_INVALIDARG, L"The audio format is out of range.");
    return zav::CatchHResult([&] {
        // Keeps the position in time. Example: frame 44100 at 44100 Hz is 1000 ms, which becomes
        // frame 48000 at 48000 Hz. The result is clamped to the new track's length.
        const double positionMs = static_cast<double>(m_nAudioPos) * 1000.0 / track.SampleRate();
        std::shared_ptr<const CAudioTrack> converted = m_audioOriginal;
        // When the wanted format matches the original, the original is used directly with no
        // conversion.
        if (wanted.sampleRate != converted->SampleRate() || wanted.channels != converted->Channels())
            converted = std::make_shared<CConvertedTrack>(m_audioOriginal, wanted.sampleRate, wanted.channels);
        m_nAudioPos = std::min(converted->FrameCount(), std::llround(positionMs * wanted.sampleRate / 1000.0));
        m_audio = std::move(converted);
        return S_OK;
    });
}
