/*
 * Tests CSampleSource on three kinds of input: YUV4MPEG2 video files, 16-bit PCM WAV audio and a
 * built-in pattern generator. SourceTest opens temporary files through ISampleSourceSetup and
 * reads frames and chunks through ISampleSource with stream index -1; its helpers return null at
 * the end of a stream. The tests check the bytes and times of what is read, where seeks and skips
 * land, how malformed or cut-short files are refused or cut back to whole frames, audio format
 * conversion, and that an empty source answers every call. TearDown releases both interfaces and
 * checks that the module lock count is zero.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/AudioFormat.h"
#include "companions/SampleSource.h"
#include "companions/VideoFormat.h"
#include "tests/win/companions/MediaFiles.h"
#include "tests/win/support/ScopedApartment.h"

namespace {

// The error Open must return for a refused media file, with error info describing it.
constexpr HRESULT kErrMediaFile = static_cast<HRESULT>(0x80040A01);

class SourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CSampleSource>(nullptr, IID_ISampleSource, reinterpret_cast<void**>(&source)));
        ASSERT_HRESULT_SUCCEEDED(setup.QueryFrom(source, IID_ISampleSourceSetup));
    }
    void TearDown() override
    {
        setup.Release();
        source.Release();
        EXPECT_EQ(0, zav::CDllModule::Current()->GetLockCount());
    }

    HRESULT Open(const TempFile* video, const TempFile* audio)
    {
        // Paths go in as BSTRs and are freed after the call; a null file pointer passes a null
        // BSTR for that stream.
        BSTR v = video ? SysAllocString(video->Path().c_str()) : nullptr;
        BSTR a = audio ? SysAllocString(audio->Path().c_str()) : nullptr;
        const HRESULT hr = setup->OpenFiles(v, a);
        SysFreeString(v);
        SysFreeString(a);
        return hr;
    }
    zav::CComPtr<IVideoSample> ReadFrame()
    {
        zav::CComPtr<IUnknown> object;
        // A read at the end still succeeds but hands out null, so a null frame marks the end
        // rather than a failure.
        EXPECT_HRESULT_SUCCEEDED(source->ReadVideoSample(-1, 0, &object));
        zav::CComPtr<IVideoSample> frame;
        if (object)
            EXPECT_HRESULT_SUCCEEDED(frame.QueryFrom(object, IID_IVideoSample));
        return frame;
    }
    zav::CComPtr<IAudioChunk> ReadChunk(double ms)
    {
        zav::CComPtr<IUnknown> object;
        EXPECT_HRESULT_SUCCEEDED(source->ReadAudioSample(-1, 0, ms, &object));
        zav::CComPtr<IAudioChunk> chunk;
        if (object)
            EXPECT_HRESULT_SUCCEEDED(chunk.QueryFrom(object, IID_IAudioChunk));
        return chunk;
    }
    // The start time of the next frame, or -1 at the end.
    double NextStart()
    {
        auto frame = ReadFrame();
        double start = -1.0;
        if (frame)
            frame->GetStartTime(&start);
        return start;
    }
    VideoFormatInfo StreamFormat()
    {
        zav::CComPtr<IUnknown> format;
        source->GetVideoStreamFormat(-1, &format);
        // Fields are preset to -1, so a Read that fills nothing shows up as a mismatch.
        VideoFormatInfo info{-1, -1, -1.0, -1, -1, -1};
        EXPECT_TRUE(CVideoFormat::Read(format, info));
        return info;
    }

    ScopedApartment m_apartment;
    zav::CComPtr<ISampleSource> source;
    zav::CComPtr<ISampleSourceSetup> setup;
};

// Returns the description from the thread's error info, or empty if there is none; GetErrorInfo
// also clears that info.
std::wstring ErrorDescription()
{
    zav::CComPtr<IErrorInfo> info;
    std::wstring text;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        info->GetDescription(&description);
        if (description)
            text = description;
        SysFreeString(description);
    }
    return text;
}

// --- YUV4MPEG2 ------------------------------------------------------------

struct Y4mCase
{
    int width, height;
    const char* tags;
    double fps;
    int aspectX, aspectY; // picture aspect expected
};

class Y4mReadTest : public SourceTest, public ::testing::WithParamInterface<Y4mCase>
{
};

TEST_P(Y4mReadTest, FramesHoldTheFileBytesAtTheirTimes)
{
    const Y4mCase c = GetParam();
    const int frames = 3;
    TempFile file(MakeY4m(c.width, c.height, c.tags, frames));
    ASSERT_HRESULT_SUCCEEDED(Open(&file, nullptr));

    int hasVideo = -1, hasAudio = -1;
    source->HasVideoStream(&hasVideo);
    source->HasAudioStream(&hasAudio);
    EXPECT_NE(0, hasVideo);
    EXPECT_EQ(0, hasAudio);
    const VideoFormatInfo info = StreamFormat();
    EXPECT_EQ(c.width, info.width);
    EXPECT_EQ(c.height, info.height);
    EXPECT_DOUBLE_EQ(c.fps, info.fps);
    EXPECT_EQ(c.aspectX, info.aspectX);
    EXPECT_EQ(c.aspectY, info.aspectY);
    EXPECT_EQ(0, info.pixelFormat);

    // Chroma planes are half size, rounded up: a 7×5 picture has 4×3 chroma planes of 12 bytes
    // each, after its 35-byte luma plane.
    const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
    for (int f = 0; f < frames; ++f) {
        auto frame = ReadFrame();
        ASSERT_TRUE(frame) << "frame " << f;
        const std::vector<uint8_t> expected = FramePixels(c.width, c.height, f);
        const uint8_t* plane[3] = {expected.data(), expected.data() + c.width * c.height,
                                   expected.data() + c.width * c.height + cw * ch};
        const int rows[3] = {c.height, ch, ch};
        const int cols[3] = {c.width, cw, cw};
        for (int p = 0; p < 3; ++p) {
            BYTE* data = nullptr;
            int pitch = 0;
            frame->GetPlane(p, &data);
            frame->GetPitch(p, &pitch);
            ASSERT_TRUE(data);
            // Rows may be padded, so each row is compared on its own at the pitch stride.
            ASSERT_GE(pitch, cols[p]);
            for (int r = 0; r < rows[p]; ++r)
                ASSERT_EQ(0, std::memcmp(data + r * pitch, plane[p] + r * cols[p], cols[p]))
                    << "frame " << f << " plane " << p << " row " << r;
        }
        double start = -1.0, duration = -1.0;
        frame->GetStartTime(&start);
        frame->GetDuration(&duration);
        // Frame f starts at f × 1000 / fps ms; at 25 fps frame 2 starts at 80 ms.
        EXPECT_NEAR(f * 1000.0 / c.fps, start, 1e-9);
        EXPECT_NEAR(1000.0 / c.fps, duration, 1e-9);

        // The frame's own format, both ways.
        zav::CComPtr<IUnknown> byCommand, byGetter;
        frame->SendCommand(26, nullptr, &byCommand);
        frame->GetVideoFormat(&byGetter);
        VideoFormatInfo a{}, b{};
        ASSERT_TRUE(CVideoFormat::Read(byCommand, a));
        ASSERT_TRUE(CVideoFormat::Read(byGetter, b));
        EXPECT_EQ(c.width, a.width);
        EXPECT_EQ(c.height, b.height);
    }
    // After the end, null on every read.
    EXPECT_FALSE(ReadFrame());
    EXPECT_FALSE(ReadFrame());
}

// Tags may come in any order, and F gives the rate as a ratio (30000:1001 is about 29.97 fps, 50:2
// is 25). The expected aspect comes from A and the size: 1:1 pixels on 8×6 give 4:3, 4:3 pixels on
// 16×8 give 64:24 = 8:3, and A0:0 or no A gives 0:0.
INSTANTIATE_TEST_SUITE_P(Headers, Y4mReadTest,
                         ::testing::Values(Y4mCase{8, 6, "F25:1 C420jpeg A1:1", 25.0, 4, 3},
                                           Y4mCase{8, 6, "F30000:1001 Ip", 30000.0 / 1001.0, 0, 0},
                                           Y4mCase{7, 5, "F25:1 C420paldv A0:0 XYSCSS=420PALDV", 25.0, 0, 0},
                                           Y4mCase{16, 8, "A4:3 F50:2 C420mpeg2", 25.0, 8, 3},
                                           Y4mCase{6, 4, "C420 F10:1", 10.0, 0, 0}));

TEST_F(SourceTest, SeeksAndSkipsLandOnTheFrameShownAtTheTime)
{
    TempFile file(MakeY4m(4, 4, "F25:1", 10)); // 40 ms frames
    ASSERT_HRESULT_SUCCEEDED(Open(&file, nullptr));
    struct
    {
        double seek;
        double expected;
    } cases[] = {{100.0, 80.0}, {120.0, 120.0}, {0.0, 0.0}, {-5.0, 0.0}, {399.9, 360.0}, {400.0, -1.0}, {1e9, -1.0}};
    for (const auto& c : cases) {
        source->SeekVideoStream(-1, 0, c.seek);
        EXPECT_EQ(c.expected, NextStart()) << "seek " << c.seek;
    }
    // Reading frame 0 leaves the position at 40 ms; 60 more lands in frame 2.
    source->SeekVideoStream(-1, 0, 0.0);
    EXPECT_EQ(0.0, NextStart());
    source->SkipVideoStream(-1, 0, 60.0);
    EXPECT_EQ(80.0, NextStart());
    source->SkipVideoStream(-1, 0, 1000.0);
    EXPECT_EQ(-1.0, NextStart());
}

struct BadFile
{
    const char* name;
    std::string bytes;
};

class Y4mRefusedTest : public SourceTest, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P(Y4mRefusedTest, OpenFailsWithADescription)
{
    const std::string& bytes = GetParam().bytes;
    TempFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // Clearing the thread's error info means any description found afterwards must come from this
    // Open.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(kErrMediaFile, Open(&file, nullptr));
    EXPECT_FALSE(ErrorDescription().empty());
    int hasVideo = -1;
    source->HasVideoStream(&hasVideo);
    // A refused open leaves the source with no video stream.
    EXPECT_EQ(0, hasVideo);
}

// Each file breaks one rule: no magic or no newline, a missing, zero or overflowing size or rate,
// a 4:4:4 or 10-bit colour space, or no space after the magic.
INSTANTIATE_TEST_SUITE_P(
    Headers, Y4mRefusedTest,
    ::testing::Values(BadFile{"Empty", ""}, BadFile{"NotY4m", "RIFF1234WAVE\n"},
                      BadFile{"NoNewline", "YUV4MPEG2 W4 H4 F25:1"}, BadFile{"NoWidth", "YUV4MPEG2 H4 F25:1\n"},
                      BadFile{"ZeroHeight", "YUV4MPEG2 W4 H0 F25:1\n"}, BadFile{"NoRate", "YUV4MPEG2 W4 H4\n"},
                      BadFile{"ZeroRate", "YUV4MPEG2 W4 H4 F25:0\n"},
                      BadFile{"Huge", "YUV4MPEG2 W99999999999 H4 F25:1\n"},
                      BadFile{"Colour444", "YUV4MPEG2 W4 H4 F25:1 C444\n"},
                      BadFile{"TenBit", "YUV4MPEG2 W4 H4 F25:1 C420p10\n"},
                      BadFile{"GluedMagic", "YUV4MPEG2W4 H4 F25:1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame held keeps its pixels while later ones are read, and outlives its
// source.
TEST_F(SourceTest, AHeldFrameKeepsItsPixelsAndOutlivesItsSource)
{
    const int w = 8, h = 6;
    TempFile file(MakeY4m(w, h, "F25:1", 4));
    ASSERT_HRESULT_SUCCEEDED(Open(&file, nullptr));
    auto held = ReadFrame();
    ASSERT_TRUE(held);
    for (int f = 1; f < 4; ++f)
        EXPECT_TRUE(ReadFrame()) << f;
    setup.Release();
    // Dropping both interfaces destroys the source (Release returns 0), yet the held frame must
    // still read its pixels.
    EXPECT_EQ(0u, source.Detach()->Release());

    const std::vector<uint8_t> expected = FramePixels(w, h, 0);
    BYTE* plane = nullptr;
    held->GetPlane(0, &plane);
    ASSERT_TRUE(plane);
    EXPECT_EQ(0, std::memcmp(plane, expected.data(), expected.size())); // the planes lie packed, one after another
    double start = -1.0;
    held->GetStartTime(&start);
    EXPECT_EQ(0.0, start);
}

TEST_F(SourceTest, StreamEndsAtTheLastWholeFrame)
{
    const std::vector<uint8_t> whole = MakeY4m(4, 4, "F25:1", 3);
    struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"half a frame", whole},
        {"tag cut", whole},
        {"garbage", whole},
        {"only header", MakeY4m(4, 4, "F25:1", 0)},
    };
    const std::vector<uint8_t> extra = MakeY4m(4, 4, "F25:1", 4);
    // The copied range ends 12 bytes before the file's end and is 23 bytes long: the 11 bytes
    // before the last frame's data plus the first 12 of its 24 data bytes (a 4×4 luma plane and
    // two 2×2 chroma planes).
    cases[0].bytes.insert(cases[0].bytes.end(), extra.end() - 24 - 11, extra.end() - 12); // a tag and 12 of 24 bytes
    cases[1].bytes.insert(cases[1].bytes.end(), {'F', 'R', 'A'});
    cases[2].bytes.insert(cases[2].bytes.end(), 40, 'x');
    // Every damaged tail still yields the 3 whole frames; a header alone yields none.
    const int expected[] = {3, 3, 3, 0};
    for (size_t i = 0; i < std::size(cases); ++i) {
        TempFile file(cases[i].bytes);
        ASSERT_HRESULT_SUCCEEDED(Open(&file, nullptr)) << cases[i].name;
        int n = 0;
        while (ReadFrame())
            ++n;
        EXPECT_EQ(expected[i], n) << cases[i].name;
    }
}

// --- WAV ------------------------------------------------------------------

TEST_F(SourceTest, WavChunksHaveTheLengthAskedAndTheFileSamples)
{
    const int rate = 8000, channels = 2, frames = 1000; // 125 ms
    TempFile video(MakeY4m(4, 4, "F25:1", 2));
    TempFile sound(MakeWav(rate, channels, frames));
    ASSERT_HRESULT_SUCCEEDED(Open(&video, &sound));
    int hasAudio = 0;
    source->HasAudioStream(&hasAudio);
    EXPECT_NE(0, hasAudio);

    zav::CComPtr<IUnknown> format;
    source->GetAudioStreamFormat(-1, &format);
    AudioFormatInfo info{};
    ASSERT_TRUE(CAudioFormat::Read(format, info));
    EXPECT_EQ(rate, info.sampleRate);
    EXPECT_EQ(channels, info.channels);
    EXPECT_EQ(16, info.bitsPerSample);

    const int lengths[] = {400, 400, 200}; // 50, 50 and the 25 ms left
    double total = 0.0;
    int at = 0;
    for (int expectedFrames : lengths) {
        auto chunk = ReadChunk(50.0);
        ASSERT_TRUE(chunk);
        double start = -1.0, duration = -1.0;
        const BYTE* data = nullptr;
        int bytes = 0;
        chunk->GetStartTime(&start);
        chunk->GetDuration(&duration);
        chunk->GetData(&data, &bytes);
        // Each chunk starts where the last one ended: 400 frames at 8000 Hz later, 50 ms on.
        EXPECT_DOUBLE_EQ(at * 1000.0 / rate, start);
        EXPECT_DOUBLE_EQ(expectedFrames * 1000.0 / rate, duration);
        // Bytes are frames × channels × 2 for 16-bit samples: 400 × 2 × 2 = 1600.
        ASSERT_EQ(expectedFrames * channels * 2, bytes);
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        for (int f = 0; f < expectedFrames; ++f)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(WavSample(at + f, c), samples[f * channels + c]) << "frame " << at + f;
        at += expectedFrames;
        total += duration;
    }
    EXPECT_DOUBLE_EQ(125.0, total);
    // Reads after the end keep returning null.
    EXPECT_FALSE(ReadChunk(50.0));
    EXPECT_FALSE(ReadChunk(50.0));

    // Seeking to 100 ms leaves 200 frames, so the next chunk is the 25 ms tail even though 50 ms
    // is asked.
    source->SeekAudioStream(-1, 0, 100.0);
    auto chunk = ReadChunk(50.0);
    ASSERT_TRUE(chunk);
    double start = -1.0, duration = -1.0;
    chunk->GetStartTime(&start);
    chunk->GetDuration(&duration);
    EXPECT_DOUBLE_EQ(100.0, start);
    EXPECT_DOUBLE_EQ(25.0, duration);
}

TEST_F(SourceTest, WavIsDeliveredInTheFormatAsked)
{
    TempFile sound(MakeWav(8000, 2, 1000)); // 125 ms
    ASSERT_HRESULT_SUCCEEDED(Open(nullptr, &sound));
    zav::CComPtr<IUnknown> format;
    ASSERT_HRESULT_SUCCEEDED(CAudioFormat::Create({16000, 1, 16}, &format));
    // Asking for 16 kHz mono has the source resample and mix down the 8 kHz stereo file.
    ASSERT_HRESULT_SUCCEEDED(source->SetAudioStreamFormat(-1, format));

    zav::CComPtr<IUnknown> delivered;
    source->GetAudioStreamFormat(-1, &delivered);
    AudioFormatInfo info{};
    ASSERT_TRUE(CAudioFormat::Read(delivered, info));
    EXPECT_EQ(16000, info.sampleRate);
    EXPECT_EQ(1, info.channels);

    // Twice the frames, the two channels mixed; odd frames lie half-way.
    auto chunk = ReadChunk(1.0);
    ASSERT_TRUE(chunk);
    int rate = 0, channels = 0;
    chunk->GetFormat(&rate, &channels);
    EXPECT_EQ(16000, rate);
    EXPECT_EQ(1, channels);
    const BYTE* data = nullptr;
    int bytes = 0;
    chunk->GetData(&data, &bytes);
    // 1 ms at 16 kHz is 16 mono samples of 2 bytes.
    ASSERT_EQ(16 * 2, bytes);
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    for (int j = 0; j < 16; ++j) {
        const double mix0 = (WavSample(j / 2, 0) + WavSample(j / 2, 1)) / 2;
        const double mix1 = (WavSample(j / 2 + 1, 0) + WavSample(j / 2 + 1, 1)) / 2;
        // Even output j is the channel mix of input frame j/2; odd j is the rounded midpoint
        // between that mix and the next frame's, so j = 3 averages the mixes of frames 1 and 2.
        EXPECT_EQ(std::lround(j % 2 ? (mix0 + mix1) / 2 : mix0), samples[j]) << j;
    }
    double total = 1.0;
    while (auto next = ReadChunk(50.0)) {
        double d = 0.0;
        next->GetDuration(&d);
        total += d;
    }
    // The chunk durations, including the 1 ms read first, add up to the file's 125 ms.
    EXPECT_DOUBLE_EQ(125.0, total);

    // Back to the file's own format, from the same place on.
    zav::CComPtr<IUnknown> ownFormat;
    ASSERT_HRESULT_SUCCEEDED(CAudioFormat::Create({8000, 2, 16}, &ownFormat));
    EXPECT_HRESULT_SUCCEEDED(source->SetAudioStreamFormat(-1, ownFormat));
    source->SeekAudioStream(-1, 0, 0.0);
    chunk = ReadChunk(1.0);
    ASSERT_TRUE(chunk);
    chunk->GetData(&data, &bytes);
    // 1 ms at 8 kHz stereo is 8 frames of 4 bytes; sample index 7 is the second channel of frame
    // 3.
    ASSERT_EQ(8 * 4, bytes);
    EXPECT_EQ(WavSample(3, 1), reinterpret_cast<const int16_t*>(data)[7]);
}

TEST_F(SourceTest, WavFormatsOtherThan16BitPcmAreRefused)
{
    std::vector<uint8_t> noData = MakeWav(8000, 1, 0);
    noData.resize(noData.size() - 8); // the data chunk's header goes too
    std::vector<uint8_t> badAlign = MakeWav(8000, 2, 10);
    // 3 does not equal 2 channels × 2 bytes = 4.
    badAlign[32] = 3; // block align
    // Four refused files: one made by MakeWav with a fourth argument of 8, one with no data chunk,
    // the bad block align, and a bare RIFF tag.
    const std::vector<uint8_t> cases[] = {MakeWav(8000, 1, 10, 8), noData, badAlign, {'R', 'I', 'F', 'F'}};
    TempFile video(MakeY4m(4, 4, "F25:1", 1));
    for (const auto& bytes : cases) {
        TempFile sound(bytes);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(kErrMediaFile, Open(&video, &sound));
        EXPECT_FALSE(ErrorDescription().empty());
    }
    BSTR missing = SysAllocString(L"Z:\\no\\such\\file.y4m");
    EXPECT_TRUE(FAILED(setup->OpenFiles(missing, nullptr)));
    EXPECT_FALSE(ErrorDescription().empty());
    SysFreeString(missing);
    // Opening with neither file is invalid.
    EXPECT_EQ(E_INVALIDARG, setup->OpenFiles(nullptr, nullptr));
}

TEST_F(SourceTest, WavCutShortKeepsTheWholeFramesThere)
{
    std::vector<uint8_t> bytes = MakeWav(1000, 2, 100); // 100 ms
    // At 1000 Hz stereo each 4-byte frame is 1 ms; cutting 30 frames and 3 more bytes leaves 69
    // whole frames and a partial one that is dropped, so 69 ms.
    bytes.resize(bytes.size() - 4 * 30 - 3);            // 30 frames and a part gone
    TempFile sound(bytes);
    ASSERT_HRESULT_SUCCEEDED(Open(nullptr, &sound));
    double total = 0.0;
    while (auto chunk = ReadChunk(50.0)) {
        double d = 0.0;
        chunk->GetDuration(&d);
        total += d;
    }
    EXPECT_DOUBLE_EQ(69.0, total);
}

// --- Generator ------------------------------------------------------------

TEST_F(SourceTest, GeneratorMovesItsPatternAndFollowsTheAudioFormatAsked)
{
    // 64×48 at 25 fps for 1000 ms gives 25 frames.
    ASSERT_HRESULT_SUCCEEDED(setup->UseGenerator(64, 48, 25.0, 1000.0, 1));
    VARIANT_BOOL seekable = VARIANT_FALSE;
    source->GetCapability(-2, 7, &seekable);
    // Once a generator is in use, the capability asked for here reads true.
    EXPECT_NE(VARIANT_FALSE, seekable);

    auto first = ReadFrame();
    auto second = ReadFrame();
    ASSERT_TRUE(first && second);
    BYTE *a = nullptr, *b = nullptr;
    first->GetPlane(0, &a);
    second->GetPlane(0, &b);
    // The pattern moves, so two consecutive luma planes differ.
    EXPECT_NE(0, std::memcmp(a, b, 64 * 48));
    int frames = 2;
    while (ReadFrame())
        ++frames;
    EXPECT_EQ(25, frames);

    // The format is created empty and set field by field through IAudioFormatSetup, not from a
    // struct.
    auto format = zav::CComPtr<IAudioFormat>();
    ASSERT_HRESULT_SUCCEEDED(zav::CreateComObject<CAudioFormat>(nullptr, IID_IAudioFormat, reinterpret_cast<void**>(&format)));
    zav::CComPtr<IAudioFormatSetup> formatSetup;
    formatSetup.QueryFrom(format, IID_IAudioFormatSetup);
    formatSetup->SetSampleRate(22050);
    formatSetup->SetChannels(1);
    EXPECT_HRESULT_SUCCEEDED(source->SetAudioStreamFormat(-1, format));
    double total = 0.0;
    while (auto chunk = ReadChunk(50.0)) {
        int rate = 0, channels = 0;
        chunk->GetFormat(&rate, &channels);
        EXPECT_EQ(22050, rate);
        EXPECT_EQ(1, channels);
        double d = 0.0;
        chunk->GetDuration(&d);
        total += d;
    }
    // 50 ms at 22050 Hz is 1102.5 samples, so the chunks cannot all be exactly 50 ms and the total
    // is checked to within 0.1 ms.
    EXPECT_NEAR(1000.0, total, 0.1);
}

// --- Positions far past the end ---------------------------------------------

struct FarMove
{
    const char* name;
    bool seek; // else skip
    double ms;
    int times;
};

enum class Clip { File, Generator };

class FarPositionTest : public SourceTest, public ::testing::WithParamInterface<std::tuple<FarMove, Clip>>
{};

// Such a position is more frames in than an index holds; it reads as the end.
TEST_P(FarPositionTest, ReadsAsTheEndOfTheStream)
{
    const auto& [move, clip] = GetParam();
    // 0.4 s of pictures and sound either way.
    TempFile video(MakeY4m(4, 4, "F25:1", 10)), sound(MakeWav(8000, 1, 3200));
    if (clip == Clip::File)
        ASSERT_HRESULT_SUCCEEDED(Open(&video, &sound));
    else
        ASSERT_HRESULT_SUCCEEDED(setup->UseGenerator(4, 4, 25.0, 400.0, 1));

    // TwoSkipsMax adds DBL_MAX twice, which overflows the position to +infinity; each move must
    // still return S_OK.
    for (int i = 0; i < move.times; ++i)
        ASSERT_EQ(S_OK, move.seek ? source->SeekVideoStream(-1, 0, move.ms) : source->SkipVideoStream(-1, 0, move.ms));
    zav::CComPtr<IUnknown> sample;
    // A position past the clip reads as the end: S_FALSE with no sample.
    EXPECT_EQ(S_FALSE, source->ReadVideoSample(-1, 0, &sample));
    EXPECT_FALSE(sample);

    // The sound stream has no skip.
    if (move.seek) {
        ASSERT_EQ(S_OK, source->SeekAudioStream(-1, 0, move.ms));
        zav::CComPtr<IUnknown> chunk;
        EXPECT_EQ(S_FALSE, source->ReadAudioSample(-1, 0, 50.0, &chunk));
        EXPECT_FALSE(chunk);
    }
    // The clip itself has frames.
    source->SeekVideoStream(-1, 0, 0.0);
    // Seeking back to 0 brings back the first frame, so the far move left the stream usable.
    EXPECT_EQ(0.0, NextStart());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FarPositionTest,
    ::testing::Combine(::testing::Values(FarMove{"Seek1e21", true, 1e21, 1}, FarMove{"SeekMax", true, DBL_MAX, 1},
                                         FarMove{"Skip1e21", false, 1e21, 1},
                                         FarMove{"TwoSkipsMax", false, DBL_MAX, 2}), // to +infinity
                       ::testing::Values(Clip::File, Clip::Generator)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Clip::File ? "File" : "Generator");
    });

TEST_F(SourceTest, EmptySourceAnswersEveryCall)
{
    int has = -1;
    source->HasVideoStream(&has);
    EXPECT_EQ(0, has);
    VARIANT_BOOL seekable = 7;
    // With nothing opened, the same capability reads false.
    source->GetCapability(-2, 7, &seekable);
    EXPECT_EQ(VARIANT_FALSE, seekable);
    EXPECT_FALSE(ReadFrame());
    EXPECT_FALSE(ReadChunk(50.0));
    // format starts non-null, so the check shows the call sets it to null when there is no video.
    IUnknown* format = reinterpret_cast<IUnknown*>(1);
    source->GetVideoStreamFormat(-1, &format);
    EXPECT_EQ(nullptr, format);
    // A zero width and a NaN frame rate are refused.
    EXPECT_EQ(E_INVALIDARG, setup->UseGenerator(0, 10, 25.0, 100.0, 0));
    EXPECT_EQ(E_INVALIDARG, setup->UseGenerator(10, 10, std::nan(""), 100.0, 0));
}

} // namespace
