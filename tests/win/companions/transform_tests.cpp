/*
 * Tests a video transform that turns frames into pictures: a format object is sent as command 16,
 * after which command 201 makes a picture from a frame, converting between YUV and RGB codes,
 * flipping row order and scaling as the announced format asks. Expected bytes come from the
 * imaging routines run directly on the same input, and Process reads a picture back plane by plane
 * with pitch padding dropped. Further tests follow picture memory through reuse, releases on other
 * threads, format objects a host keeps or changes, refused input, and reads that must stay inside
 * guarded planes. TearDown expects the module's lock count back at zero once the transform is
 * released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/Event.h"
#include "companions/PlaneLayout.h"
#include "companions/VideoFormat.h"
#include "companions/VideoFrame.h"
#include "companions/VideoTransform.h"
#include "imaging/ColorConvert.h"
#include "imaging/ResizeCache.h"
#include "tests/win/companions/Fakes.h"
#include "tests/win/fakes/FakeLock.h"
#include "tests/win/fakes/GuardedFrame.h"
#include "tests/win/support/ScopedApartment.h"
#include "tests/win/support/TestSupport.h"
#include "tests/win/support/TestThread.h"

namespace {

constexpr int kYuv = 0;
constexpr int kRgb = 28;
// The high bit, OR'd into a format code; the tests expect it to reverse the row order of RGB data,
// as FlipRows does.
constexpr int kBottomUp = static_cast<int>(0x80000000u);

// With seed 1, byte 0 is 11, byte 1 is 37 + 11 = 48, and byte 32 is (1184 + 11 + 3) & 0xFF = 174,
// so different seeds give different bytes at the same place.
std::vector<uint8_t> Pattern(size_t bytes, int seed)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 5) * 3) & 0xFF);
    return v;
}

// Wraps a copy of the pixels in a frame with start 120 and duration 40, the times Process expects
// by default; the caller's vector is untouched because Create is given the copy by move.
zav::CComPtr<IUnknown> MakeFrame(int format, int width, int height, const std::vector<uint8_t>& pixels)
{
    VideoFormatInfo info;
    info.width = width;
    info.height = height;
    info.pixelFormat = format;
    zav::CComPtr<IUnknown> frame;
    std::vector<uint8_t> copy = pixels;
    EXPECT_HRESULT_SUCCEEDED(CVideoFrame::Create(info, std::move(copy), 120.0, 40.0, &frame));
    return frame;
}

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test uses this one transform; TearDown drops it before checking the lock count.
        ASSERT_HRESULT_SUCCEEDED(zav::CreateComObject<CVideoTransform>(nullptr, IID_IVideoTransform,
                                                                       reinterpret_cast<void**>(&transform)));
    }
    void TearDown() override
    {
        transform.Release();
        // Any object a test leaves alive keeps this count above zero.
        EXPECT_EQ(0, zav::CDllModule::Current()->GetLockCount());
    }

    // Builds a format object from the code and size and returns the transform's own result, so
    // tests can check what it refuses.
    HRESULT Announce(int format, int width, int height)
    {
        VideoFormatInfo info;
        info.width = width;
        info.height = height;
        info.pixelFormat = format;
        zav::CComPtr<IUnknown> object;
        EXPECT_HRESULT_SUCCEEDED(CVideoFormat::Create(info, &object));
        return transform->SendCommand(16, object, nullptr);
    }
    // The picture with the reference the transform gave; null without one.
    zav::CComPtr<IVideoSample> Picture(IUnknown* frame)
    {
        // Attach takes over whatever reference is written to out, so the returned sample is the
        // only reference the test holds.
        IUnknown* out = nullptr;
        transform->SendCommand(201, frame, &out);
        zav::CComPtr<IUnknown> picture;
        picture.Attach(out);
        zav::CComPtr<IVideoSample> sample;
        sample.QueryFrom(picture, IID_IVideoSample);
        return sample;
    }
    // The picture's bytes, plane after plane, rows packed; empty without one.
    // It has the frame's times (MakeFrame's, unless told).
    std::vector<uint8_t> Process(IUnknown* frame, int format, int width, int height, double startMs = 120.0)
    {
        // Starts non-null so a transform that returns without writing out cannot pass as one that
        // gave no picture.
        IUnknown* out = reinterpret_cast<IUnknown*>(1);
        transform->SendCommand(201, frame, &out);
        zav::CComPtr<IUnknown> picture;
        picture.Attach(out);
        zav::CComPtr<IVideoSample> sample;
        if (!out || FAILED(sample.QueryFrom(out, IID_IVideoSample)))
            return {};
        zav::CComPtr<IUnknown> formatObject;
        sample->GetVideoFormat(&formatObject);
        VideoFormatInfo info{};
        EXPECT_TRUE(CVideoFormat::Read(formatObject, info));
        EXPECT_EQ(format, info.pixelFormat);
        EXPECT_EQ(width, info.width);
        EXPECT_EQ(height, info.height);
        double start = 0.0, duration = 0.0;
        sample->GetStartTime(&start);
        sample->GetDuration(&duration);
        EXPECT_EQ(startMs, start);
        EXPECT_EQ(40.0, duration);

        const PlaneLayout layout = LayoutFor(format, width, height);
        std::vector<uint8_t> bytes;
        for (int p = 0; p < layout.planes; ++p) {
            // Plane 0 is width bytes per row for YUV and width * 4 for RGB codes; chroma planes
            // are (width + 1) / 2 bytes by (height + 1) / 2 rows, so 7 by 5 gives 4 by 3.
            const int rowBytes = p == 0 ? (format == kYuv ? width : width * 4) : (width + 1) / 2;
            const int rows = p == 0 ? height : (height + 1) / 2;
            BYTE* plane = nullptr;
            int pitch = 0;
            sample->GetPlane(p, &plane);
            sample->GetPitch(p, &pitch);
            EXPECT_TRUE(plane);
            if (!plane)
                return {};
            // Only rowBytes of each row are kept, so padding between rowBytes and the pitch never
            // enters the result.
            for (int r = 0; r < rows; ++r)
                bytes.insert(bytes.end(), plane + r * pitch, plane + r * pitch + rowBytes);
        }
        return bytes;
    }

    // Declared before transform, so the apartment is set up before it and torn down after it.
    ScopedApartment m_apartment;
    zav::CComPtr<IVideoTransform> transform;
};

// Reference conversion on a packed buffer whose U and V start at the offsets Yuv420Layout gives,
// read with its pitches.
std::vector<uint8_t> RgbFromYuv(const std::vector<uint8_t>& yuv, int width, int height)
{
    const PlaneLayout l = Yuv420Layout(width, height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 4 * height);
    imaging::ConvertYUV420ToRGB32(rgb.data(), width * 4, yuv.data(), yuv.data() + l.offset[1], yuv.data() + l.offset[2],
                                  l.pitch[0], l.pitch[1], width, height);
    return rgb;
}

// Output row r is input row height - 1 - r; with height 6, row 0 takes row 5 and row 5 takes row
// 0.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgb, int width, int height)
{
    std::vector<uint8_t> out(rgb.size());
    for (int r = 0; r < height; ++r)
        std::memcpy(out.data() + r * width * 4, rgb.data() + (height - 1 - r) * width * 4, width * 4);
    return out;
}

// A width with a tail that the vector form leaves to the scalar form.
TEST_F(TransformTest, YuvBecomesEachRgbCodeInEitherRowOrder)
{
    const int w = 20, h = 6;
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 1);
    const std::vector<uint8_t> expected = RgbFromYuv(yuv, w, h);
    auto frame = MakeFrame(kYuv, w, h, yuv);
    // Each code is announced again before its Process, changing the output format for the same
    // frame; each must give the same bytes top-down and those bytes flipped bottom-up.
    for (int code : {25, 26, 27, 28}) {
        ASSERT_HRESULT_SUCCEEDED(Announce(code, w, h));
        EXPECT_EQ(expected, Process(frame, code, w, h)) << code;
        ASSERT_HRESULT_SUCCEEDED(Announce(code | kBottomUp, w, h));
        EXPECT_EQ(FlipRows(expected, w, h), Process(frame, code | kBottomUp, w, h)) << code;
    }
}

TEST_F(TransformTest, SizeChangeScalesLikeTheImagingCode)
{
    // 32 by 16 down to 20 by 10; the chroma planes go from 16 by 8 to 10 by 5.
    const int w = 32, h = 16, W = 20, H = 10;
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 2);
    auto frame = MakeFrame(kYuv, w, h, yuv);

    // The expected RGB is converted at the source size and then scaled, so the transform is held
    // to converting before scaling.
    const std::vector<uint8_t> rgb = RgbFromYuv(yuv, w, h);
    std::vector<uint8_t> scaled(static_cast<size_t>(W) * 4 * H);
    ASSERT_TRUE(imaging::ResizeRGB32(nullptr, rgb.data(), w * 4, {w, h}, scaled.data(), W * 4, {W, H}, 2));
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, W, H));
    EXPECT_EQ(scaled, Process(frame, kRgb, W, H));

    // YUV to YUV scales each plane.
    const PlaneLayout src = Yuv420Layout(w, h), dst = Yuv420Layout(W, H);
    std::vector<uint8_t> planes(dst.bytes);
    ASSERT_TRUE(imaging::ResizePlane(nullptr, yuv.data(), w, {w, h}, planes.data(), W, {W, H}, 0));
    for (int p = 1; p < 3; ++p)
        ASSERT_TRUE(imaging::ResizePlane(nullptr, yuv.data() + src.offset[p], src.pitch[p], {w / 2, h / 2},
                                         planes.data() + dst.offset[p], dst.pitch[p], {W / 2, H / 2}, 0));
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, W, H));
    EXPECT_EQ(planes, Process(frame, kYuv, W, H));
}

TEST_F(TransformTest, RgbInEitherRowOrderBecomesYuvOrTopDownRgb)
{
    const int w = 16, h = 8;
    const std::vector<uint8_t> topDown = Pattern(static_cast<size_t>(w) * 4 * h, 3);
    const PlaneLayout l = Yuv420Layout(w, h);
    std::vector<uint8_t> yuv(l.bytes);
    imaging::ConvertRGB32ToYUV420(yuv.data(), yuv.data() + l.offset[1], yuv.data() + l.offset[2], l.pitch[0],
                                  l.pitch[1], topDown.data(), w * 4, w, h);

    auto plain = MakeFrame(kRgb, w, h, topDown);
    // This frame stores the same image with its rows reversed, so both frames must give the same
    // YUV.
    auto turned = MakeFrame(kRgb | kBottomUp, w, h, FlipRows(topDown, w, h));
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, w, h));
    EXPECT_EQ(yuv, Process(plain, kYuv, w, h));
    EXPECT_EQ(yuv, Process(turned, kYuv, w, h));
    ASSERT_HRESULT_SUCCEEDED(Announce(26, w, h));
    // From the bottom-up frame to top-down code 26, the rows come back in top-down order.
    EXPECT_EQ(topDown, Process(turned, 26, w, h));
}

TEST_F(TransformTest, PicturesInTheFramesOwnFormatHoldItsBytes)
{
    const int w = 20, h = 6;
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 9);
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, w, h));
    EXPECT_EQ(yuv, Process(MakeFrame(kYuv, w, h, yuv), kYuv, w, h));

    const std::vector<uint8_t> rgb = Pattern(static_cast<size_t>(w) * 4 * h, 10);
    struct
    {
        int in, out;
        bool turned; // the row orders differ
    } cases[] = {{kRgb, kRgb, false}, {kRgb | kBottomUp, kRgb | kBottomUp, false}, {kRgb, 25 | kBottomUp, true}};
    for (const auto& c : cases) {
        ASSERT_HRESULT_SUCCEEDED(Announce(c.out, w, h));
        EXPECT_EQ(c.turned ? FlipRows(rgb, w, h) : rgb, Process(MakeFrame(c.in, w, h, rgb), c.out, w, h))
            << c.in << " to " << c.out;
    }
}

// The conversion takes one chroma pitch; U and V with pitches of their own
// still give what it makes of the same samples.
TEST_F(TransformTest, ChromaPlanesOfTheirOwnPitchesConvertAlike)
{
    const int w = 20, h = 6, cw = w / 2, ch = h / 2;
    zav::CComPtr<GuardedFrame> frame;
    frame.Attach(GuardedFrame::Create(kYuv, w, h, nullptr, 12));
    BYTE* plane[3] = {};
    int pitch[3] = {};
    for (int p = 0; p < 3; ++p) {
        frame->GetPlane(p, &plane[p]);
        frame->GetPitch(p, &pitch[p]);
    }
    ASSERT_NE(pitch[1], pitch[2]);
    // U is repacked to rows of cw bytes so the reference call's single chroma pitch, cw, reads it.
    std::vector<uint8_t> u(static_cast<size_t>(cw) * ch);
    for (int r = 0; r < ch; ++r)
        std::memcpy(u.data() + r * cw, plane[1] + r * pitch[1], cw);
    std::vector<uint8_t> expected(static_cast<size_t>(w) * 4 * h);
    imaging::ConvertYUV420ToRGB32(expected.data(), w * 4, plane[0], u.data(), plane[2], pitch[0], cw, w, h);

    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));
    // GuardedFrame's start time is 0, not MakeFrame's 120.
    EXPECT_EQ(expected, Process(frame.Get(), kRgb, w, h, 0.0));
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb | kBottomUp, w, h));
    EXPECT_EQ(FlipRows(expected, w, h), Process(frame.Get(), kRgb | kBottomUp, w, h, 0.0));
    // Each Process released its picture, so a count above 1 is a reference the transform still
    // holds on the frame.
    EXPECT_EQ(1u, frame->RefCount()) << "the transform kept a reference";
}

// A picture's memory serves a later picture once every reference to it is
// gone, and not before: a view keeps reading the picture it holds.
TEST_F(TransformTest, PictureMemoryIsUsedAgainOnlyAfterTheLastRelease)
{
    const int w = 32, h = 16;
    const size_t bytes = static_cast<size_t>(w) * 4 * h;
    const std::vector<uint8_t> first = Pattern(bytes, 11), second = Pattern(bytes, 12);
    auto firstFrame = MakeFrame(kRgb, w, h, first), secondFrame = MakeFrame(kRgb, w, h, second);
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));

    // Detach keeps this picture's reference with the test, so its memory stays in use until the
    // release below.
    IVideoSample* held = Picture(firstFrame).Detach();
    ASSERT_TRUE(held);
    BYTE* heldPlane = nullptr;
    held->GetPlane(0, &heldPlane);
    // Release returning 1 after an AddRef shows the test's reference is the only one counted on
    // the picture.
    held->AddRef();
    EXPECT_EQ(1u, held->Release());
    BYTE* otherPlane = nullptr;
    // Each other is released at the end of its pass, so passes 1 and 2 must get the same block
    // back, and no pass may get the held one.
    for (int i = 0; i < 3; ++i) {
        auto other = Picture(secondFrame);
        ASSERT_TRUE(other);
        BYTE* plane = nullptr;
        other->GetPlane(0, &plane);
        EXPECT_NE(heldPlane, plane);
        if (i > 0)
            EXPECT_EQ(otherPlane, plane) << "a released picture's memory was not used again";
        otherPlane = plane;
    }
    // The pictures of the second frame did not write over the held picture.
    EXPECT_EQ(0, std::memcmp(heldPlane, first.data(), bytes));
    EXPECT_EQ(0u, held->Release());

    // With held gone, two pictures alive at once need both blocks, in either order.
    auto a = Picture(secondFrame), b = Picture(firstFrame);
    ASSERT_TRUE(a && b);
    BYTE *aPlane = nullptr, *bPlane = nullptr;
    a->GetPlane(0, &aPlane);
    b->GetPlane(0, &bPlane);
    EXPECT_TRUE((aPlane == heldPlane && bPlane == otherPlane) || (aPlane == otherPlane && bPlane == heldPlane));
    EXPECT_EQ(0, std::memcmp(aPlane, second.data(), bytes));
    EXPECT_EQ(0, std::memcmp(bPlane, first.data(), bytes));
}

// A picture outlives its transform and is let go on another thread; the
// transform takes the memory it kept with it.
TEST_F(TransformTest, APictureOutlivesItsTransform)
{
    const int w = 16, h = 8;
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 13);
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, w, h));
    IVideoSample* picture = Picture(MakeFrame(kYuv, w, h, yuv)).Detach();
    ASSERT_TRUE(picture);
    // Making and releasing a second picture leaves memory with the transform, which the count
    // below allows for as the pool.
    EXPECT_FALSE(Process(MakeFrame(kYuv, w, h, yuv), kYuv, w, h).empty()); // its memory is kept
    // The transform's last reference goes here while picture still lives.
    EXPECT_EQ(0u, transform.Detach()->Release());
    EXPECT_EQ(3, zav::CDllModule::Current()->GetLockCount())
        << "more than the picture, its format object and the pool it goes back to";

    BYTE* plane = nullptr;
    picture->GetPlane(0, &plane);
    ASSERT_TRUE(plane);
    EXPECT_EQ(0, std::memcmp(plane, yuv.data(), yuv.size()));
    ULONG left = 1;
    // The release runs on another thread after the transform is gone; 0 means it was the last
    // reference.
    TestThread releaser([&] { left = picture->Release(); });
    ASSERT_TRUE(releaser.Join());
    EXPECT_EQ(0u, left);
}

// Takes pictures posted from another thread, checks that each still holds
// its frame's pixels, and releases them, in batches of whatever has come.
class PictureReleaser
{
public:
    // Keeps a pointer to the caller's array of expected patterns, indexed by which; the array must
    // outlive Finish.
    PictureReleaser(const std::vector<uint8_t>* expected, size_t bytes)
        : m_expected(expected), m_bytes(bytes), m_thread([this] { Run(); })
    {}
    // A releaser not finished still joins its thread here, so the thread never outlives the
    // members it uses.
    ~PictureReleaser()
    {
        if (!m_bDone)
            Finish();
    }

    // The picture's reference passes to the thread, which checks and releases it; the event wakes
    // Run.
    void Post(IVideoSample* picture, int which)
    {
        {
            FakeLock::Hold hold(m_lock);
            m_posted.push_back({picture, which});
        }
        m_hasPosted.Set();
    }
    // Waits for the thread to release everything; pictures that had lost
    // their pixels by then.
    int Finish()
    {
        // m_bDone is set before the event, so the wake it causes sees it and Run takes everything
        // posted before.
        m_bDone = true;
        m_hasPosted.Set();
        EXPECT_TRUE(m_thread.Join());
        return m_nWrong;
    }

private:
    void Run()
    {
        for (bool last = false; !last;) {
            WaitForSingleObject(m_hasPosted.Get(), INFINITE);
            // m_bDone is read before the batch is taken, so the last pass still empties everything
            // posted before Finish; a wake with nothing posted gives an empty batch and another
            // wait.
            last = m_bDone;
            std::vector<std::pair<IVideoSample*, int>> batch;
            {
                FakeLock::Hold hold(m_lock);
                batch.swap(m_posted);
            }
            for (auto [picture, which] : batch) {
                BYTE* plane = nullptr;
                picture->GetPlane(0, &plane);
                // A picture counts as wrong if it has no plane or its bytes no longer match the
                // frame it came from.
                m_nWrong += !plane || std::memcmp(plane, m_expected[which].data(), m_bytes) != 0;
                picture->Release();
            }
        }
    }

    const std::vector<uint8_t>* m_expected;
    const size_t m_bytes;
    FakeLock m_lock;
    zav::CEvent m_hasPosted;
    std::vector<std::pair<IVideoSample*, int>> m_posted; // under m_lock
    std::atomic<bool> m_bDone{false};
    int m_nWrong = 0;    // the thread's
    TestThread m_thread; // last: starts once the rest is made
};

TEST_F(TransformTest, PicturesReleasedOnAnotherThreadKeepTheirPixelsUntilThen)
{
    // Pictures alternate frames by i % 2, and i / 2 % 2 sends i = 0, 1 to the first releaser, 2, 3
    // to the second, 4, 5 to the first again, so each thread gets pictures of both frames while
    // new ones are still being made.
    const int w = 16, h = 8, pictures = 3000;
    const size_t bytes = static_cast<size_t>(w) * 4 * h;
    const std::vector<uint8_t> expected[2] = {Pattern(bytes, 14), Pattern(bytes, 15)};
    zav::CComPtr<IUnknown> frames[2] = {MakeFrame(kRgb, w, h, expected[0]), MakeFrame(kRgb, w, h, expected[1])};
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));
    // Two threads, so that releases also meet each other.
    PictureReleaser releasers[2] = {{expected, bytes}, {expected, bytes}};
    int made = 0;
    for (int i = 0; i < pictures; ++i)
        if (IVideoSample* picture = Picture(frames[i % 2]).Detach()) {
            releasers[i / 2 % 2].Post(picture, i % 2);
            ++made;
        }
    // Each Finish returns only after its thread released everything it got; the sum counts
    // pictures that lost their pixels.
    EXPECT_EQ(0, releasers[0].Finish() + releasers[1].Finish());
    // A null picture is not posted, so made falls short of 3000 if the transform ever gives none.
    EXPECT_EQ(pictures, made);
}

// A host may change the format object a picture gave it; later pictures
// still come in the announced format.
TEST_F(TransformTest, AFormatObjectAHostChangedIsNotHandedOutAgain)
{
    const int w = 8, h = 4;
    auto frame = MakeFrame(kRgb, w, h, Pattern(static_cast<size_t>(w) * 4 * h, 16));
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));
    {
        auto picture = Picture(frame);
        ASSERT_TRUE(picture);
        zav::CComPtr<IUnknown> object;
        picture->GetVideoFormat(&object);
        zav::CComPtr<IVideoFormat> format;
        ASSERT_HRESULT_SUCCEEDED(format.QueryFrom(object, IID_IVideoFormat));
        // The change is made while the picture lives; after its release, Process checks that a
        // later picture still reports kRgb.
        ASSERT_HRESULT_SUCCEEDED(format->SetPixelFormat(26));
    }
    EXPECT_FALSE(Process(frame, kRgb, w, h).empty()); // which checks the picture's format
}

// A host may keep the format object of a picture it let go and change it
// later: a picture made meanwhile keeps describing itself.
TEST_F(TransformTest, AFormatObjectAHostKeepsIsNotSharedWithALaterPicture)
{
    const int w = 8, h = 4;
    auto frame = MakeFrame(kRgb, w, h, Pattern(static_cast<size_t>(w) * 4 * h, 17));
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));
    zav::CComPtr<IVideoFormat> kept;
    {
        auto picture = Picture(frame);
        ASSERT_TRUE(picture);
        zav::CComPtr<IUnknown> object;
        picture->GetVideoFormat(&object);
        ASSERT_HRESULT_SUCCEEDED(kept.QueryFrom(object, IID_IVideoFormat));
    }
    auto later = Picture(frame); // the same frame again, from the pool
    ASSERT_TRUE(later);
    // The change comes after later was made, so later's format object must be its own, not the one
    // kept.
    ASSERT_HRESULT_SUCCEEDED(kept->SetPixelFormat(26));
    zav::CComPtr<IUnknown> object;
    later->GetVideoFormat(&object);
    VideoFormatInfo info{};
    ASSERT_TRUE(CVideoFormat::Read(object, info));
    EXPECT_EQ(kRgb, info.pixelFormat);
}

TEST_F(TransformTest, OddSizesRepeatTheLastColumnAndRow)
{
    const int w = 7, h = 5;
    // The frame's chroma is read at 3 by 2, as the picture geometry says.
    std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 4);
    auto frame = MakeFrame(kYuv, w, h, yuv);
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));
    // The first 6 columns of the first 4 rows must match an even 6 by 4 conversion of the same
    // planes with the same pitches.
    const std::vector<uint8_t> out = Process(frame, kRgb, w, h);
    ASSERT_EQ(static_cast<size_t>(w) * 4 * h, out.size());

    const PlaneLayout l = Yuv420Layout(w, h);
    std::vector<uint8_t> even(static_cast<size_t>(6) * 4 * 4);
    imaging::ConvertYUV420ToRGB32(even.data(), 6 * 4, yuv.data(), yuv.data() + l.offset[1], yuv.data() + l.offset[2],
                                  l.pitch[0], l.pitch[1], 6, 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(0, std::memcmp(out.data() + r * w * 4, even.data() + r * 6 * 4, 6 * 4)) << r;
        // Column 6 starts at byte 24 of a 28-byte row and must equal column 5 at byte 20.
        EXPECT_EQ(0, std::memcmp(out.data() + r * w * 4 + 6 * 4, out.data() + r * w * 4 + 5 * 4, 4)) << r;
    }
    // Row 4 must equal row 3 whole.
    EXPECT_EQ(0, std::memcmp(out.data() + 4 * w * 4, out.data() + 3 * w * 4, w * 4));
}

TEST_F(TransformTest, NoPictureWithoutAFormatOrFromWhatIsNotAFrame)
{
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(8, 8).bytes, 5);
    auto frame = MakeFrame(kYuv, 8, 8, yuv);
    EXPECT_TRUE(Process(frame, kYuv, 8, 8).empty()); // nothing announced yet

    // Format code 3 is refused, and so are a null object and an object that is not a format.
    EXPECT_EQ(E_INVALIDARG, Announce(3, 8, 8));
    EXPECT_EQ(E_INVALIDARG, transform->SendCommand(16, nullptr, nullptr));
    PlainObject plain;
    EXPECT_EQ(E_INVALIDARG, transform->SendCommand(16, &plain, nullptr));
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, 8, 8));
    // The plain object is no frame: no picture comes of it and no reference is left on it.
    EXPECT_TRUE(Process(&plain, kYuv, 8, 8).empty());
    EXPECT_EQ(0, plain.Refs());
    // A one-pixel-wide YUV picture has no chroma to read.
    auto thin = MakeFrame(kYuv, 1, 8, Pattern(Yuv420Layout(1, 8).bytes, 6));
    // The 1 by 8 frame gives no picture even with an 8 by 8 YUV output announced.
    EXPECT_TRUE(Process(thin, kYuv, 8, 8).empty());
    IUnknown* out = nullptr;
    // An unknown command fails with E_NOTIMPL and writes null to out.
    EXPECT_EQ(E_NOTIMPL, transform->SendCommand(99, frame, &out));
    EXPECT_EQ(nullptr, out);
    // After these failures the announced format still works: 8 by 8 YUV is 64 luma bytes plus two
    // 4 by 4 chroma planes, 96 bytes.
    EXPECT_EQ(8u * 8 + 2 * 16, Process(frame, kYuv, 8, 8).size());
}

// Frames from elsewhere with packed planes that end at a guard page, in
// sizes whose rows are not a multiple of any vector width: no conversion or
// scaling reads past a plane.
struct GuardCase
{
    // Input format and size, then the announced output format and size.
    int inFormat, width, height, outFormat, outWidth, outHeight;
};

class TransformGuardTest : public TransformTest, public ::testing::WithParamInterface<GuardCase>
{
};

TEST_P(TransformGuardTest, NothingIsReadPastAPlane)
{
    const GuardCase c = GetParam();
    zav::CComPtr<GuardedFrame> frame;
    frame.Attach(GuardedFrame::Create(c.inFormat, c.width, c.height));
    ASSERT_HRESULT_SUCCEEDED(Announce(c.outFormat, c.outWidth, c.outHeight));
    IUnknown* out = nullptr;
    // Each case must give S_OK and a picture, and the frame's count back at 1 shows the transform
    // kept no reference to it.
    EXPECT_EQ(S_OK, transform->SendCommand(201, static_cast<IVideoSample*>(frame.Get()), &out));
    EXPECT_TRUE(out);
    if (out)
        out->Release();
    EXPECT_EQ(1u, frame->RefCount()) << "the test's own only";
}

// Conversion at 17 by 9, conversion with upscaling from 33 by 7 to 50 by 11, YUV downscaling from
// 19 by 5 to 7 by 3, bottom-up RGB to YUV, RGB to bottom-up 25 at 40 by 31, and 26 to YUV from 35
// by 17 to 9 by 9.
INSTANTIATE_TEST_SUITE_P(Sizes, TransformGuardTest,
                         ::testing::Values(GuardCase{kYuv, 17, 9, kRgb, 17, 9}, GuardCase{kYuv, 33, 7, kRgb, 50, 11},
                                           GuardCase{kYuv, 19, 5, kYuv, 7, 3},
                                           GuardCase{kRgb | kBottomUp, 21, 5, kYuv, 21, 5},
                                           GuardCase{kRgb, 13, 3, 25 | kBottomUp, 40, 31},
                                           GuardCase{26, 35, 17, kYuv, 9, 9}));

} // namespace
