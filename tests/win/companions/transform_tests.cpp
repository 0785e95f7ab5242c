#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ColorConvert.h"
#include "Fakes.h"
#include "GuardedFrame.h"
#include "ResizeCache.h"
#include "ScopedApartment.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/PlaneLayout.h"
#include "companions/VideoFormat.h"
#include "companions/VideoFrame.h"
#include "companions/VideoTransform.h"

namespace {

constexpr int kYuv = 0;
constexpr int kRgb = 28;
constexpr int kBottomUp = static_cast<int>(0x80000000u);

std::vector<uint8_t> Pattern(size_t bytes, int seed)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 5) * 3) & 0xFF);
    return v;
}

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
        ASSERT_HRESULT_SUCCEEDED(zav::CreateComObject<CVideoTransform>(nullptr, IID_IVideoTransform,
                                                                       reinterpret_cast<void**>(&transform)));
    }
    void TearDown() override
    {
        transform.Release();
        EXPECT_EQ(0, zav::CDllModule::Current()->GetLockCount());
    }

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
    // The picture's bytes, plane after plane, rows packed; empty without one.
    std::vector<uint8_t> Process(IUnknown* frame, int format, int width, int height)
    {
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
        EXPECT_EQ(120.0, start);
        EXPECT_EQ(40.0, duration);

        const PlaneLayout layout = LayoutFor(format, width, height);
        std::vector<uint8_t> bytes;
        for (int p = 0; p < layout.planes; ++p) {
            const int rowBytes = p == 0 ? (format == kYuv ? width : width * 4) : (width + 1) / 2;
            const int rows = p == 0 ? height : (height + 1) / 2;
            BYTE* plane = nullptr;
            int pitch = 0;
            sample->GetPlane(p, &plane);
            sample->GetPitch(p, &pitch);
            EXPECT_TRUE(plane);
            if (!plane)
                return {};
            for (int r = 0; r < rows; ++r)
                bytes.insert(bytes.end(), plane + r * pitch, plane + r * pitch + rowBytes);
        }
        return bytes;
    }

    ScopedApartment m_apartment;
    zav::CComPtr<IVideoTransform> transform;
};

std::vector<uint8_t> RgbFromYuv(const std::vector<uint8_t>& yuv, int width, int height)
{
    const PlaneLayout l = Yuv420Layout(width, height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 4 * height);
    ConvertYUV420ToRGB32(rgb.data(), width * 4, yuv.data(), yuv.data() + l.offset[1], yuv.data() + l.offset[2],
                         l.pitch[0], l.pitch[1], width, height);
    return rgb;
}

std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgb, int width, int height)
{
    std::vector<uint8_t> out(rgb.size());
    for (int r = 0; r < height; ++r)
        std::memcpy(out.data() + r * width * 4, rgb.data() + (height - 1 - r) * width * 4, width * 4);
    return out;
}

TEST_F(TransformTest, YuvBecomesEachRgbCodeInEitherRowOrder)
{
    const int w = 16, h = 8;
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 1);
    const std::vector<uint8_t> expected = RgbFromYuv(yuv, w, h);
    auto frame = MakeFrame(kYuv, w, h, yuv);
    for (int code : {25, 26, 27, 28}) {
        ASSERT_HRESULT_SUCCEEDED(Announce(code, w, h));
        EXPECT_EQ(expected, Process(frame, code, w, h)) << code;
        ASSERT_HRESULT_SUCCEEDED(Announce(code | kBottomUp, w, h));
        EXPECT_EQ(FlipRows(expected, w, h), Process(frame, code | kBottomUp, w, h)) << code;
    }
}

TEST_F(TransformTest, SizeChangeScalesLikeTheImagingCode)
{
    const int w = 32, h = 16, W = 20, H = 10;
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 2);
    auto frame = MakeFrame(kYuv, w, h, yuv);

    const std::vector<uint8_t> rgb = RgbFromYuv(yuv, w, h);
    std::vector<uint8_t> scaled(static_cast<size_t>(W) * 4 * H);
    ASSERT_TRUE(ResizeRGB32(nullptr, rgb.data(), w * 4, {w, h}, scaled.data(), W * 4, {W, H}, 2));
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, W, H));
    EXPECT_EQ(scaled, Process(frame, kRgb, W, H));

    // YUV to YUV scales each plane.
    const PlaneLayout src = Yuv420Layout(w, h), dst = Yuv420Layout(W, H);
    std::vector<uint8_t> planes(dst.bytes);
    ASSERT_TRUE(ResizePlane(nullptr, yuv.data(), w, {w, h}, planes.data(), W, {W, H}, 0));
    for (int p = 1; p < 3; ++p)
        ASSERT_TRUE(ResizePlane(nullptr, yuv.data() + src.offset[p], src.pitch[p], {w / 2, h / 2},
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
    ConvertRGB32ToYUV420(yuv.data(), yuv.data() + l.offset[1], yuv.data() + l.offset[2], l.pitch[0], l.pitch[1],
                         topDown.data(), w * 4, w, h);

    auto plain = MakeFrame(kRgb, w, h, topDown);
    auto turned = MakeFrame(kRgb | kBottomUp, w, h, FlipRows(topDown, w, h));
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, w, h));
    EXPECT_EQ(yuv, Process(plain, kYuv, w, h));
    EXPECT_EQ(yuv, Process(turned, kYuv, w, h));
    ASSERT_HRESULT_SUCCEEDED(Announce(26, w, h));
    EXPECT_EQ(topDown, Process(turned, 26, w, h));
}

TEST_F(TransformTest, OddSizesRepeatTheLastColumnAndRow)
{
    const int w = 7, h = 5;
    // The frame's chroma is read at 3 by 2, as the picture geometry says.
    std::vector<uint8_t> yuv = Pattern(Yuv420Layout(w, h).bytes, 4);
    auto frame = MakeFrame(kYuv, w, h, yuv);
    ASSERT_HRESULT_SUCCEEDED(Announce(kRgb, w, h));
    const std::vector<uint8_t> out = Process(frame, kRgb, w, h);
    ASSERT_EQ(static_cast<size_t>(w) * 4 * h, out.size());

    const PlaneLayout l = Yuv420Layout(w, h);
    std::vector<uint8_t> even(static_cast<size_t>(6) * 4 * 4);
    ConvertYUV420ToRGB32(even.data(), 6 * 4, yuv.data(), yuv.data() + l.offset[1], yuv.data() + l.offset[2],
                         l.pitch[0], l.pitch[1], 6, 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(0, std::memcmp(out.data() + r * w * 4, even.data() + r * 6 * 4, 6 * 4)) << r;
        EXPECT_EQ(0, std::memcmp(out.data() + r * w * 4 + 6 * 4, out.data() + r * w * 4 + 5 * 4, 4)) << r;
    }
    EXPECT_EQ(0, std::memcmp(out.data() + 4 * w * 4, out.data() + 3 * w * 4, w * 4));
}

TEST_F(TransformTest, NoPictureWithoutAFormatOrFromWhatIsNotAFrame)
{
    const std::vector<uint8_t> yuv = Pattern(Yuv420Layout(8, 8).bytes, 5);
    auto frame = MakeFrame(kYuv, 8, 8, yuv);
    EXPECT_TRUE(Process(frame, kYuv, 8, 8).empty()); // nothing announced yet

    EXPECT_EQ(E_INVALIDARG, Announce(3, 8, 8));
    EXPECT_EQ(E_INVALIDARG, transform->SendCommand(16, nullptr, nullptr));
    PlainObject plain;
    EXPECT_EQ(E_INVALIDARG, transform->SendCommand(16, &plain, nullptr));
    ASSERT_HRESULT_SUCCEEDED(Announce(kYuv, 8, 8));
    EXPECT_TRUE(Process(&plain, kYuv, 8, 8).empty());
    EXPECT_EQ(0, plain.Refs());
    // A one-pixel-wide YUV picture has no chroma to read.
    auto thin = MakeFrame(kYuv, 1, 8, Pattern(Yuv420Layout(1, 8).bytes, 6));
    EXPECT_TRUE(Process(thin, kYuv, 8, 8).empty());
    IUnknown* out = nullptr;
    EXPECT_EQ(E_NOTIMPL, transform->SendCommand(99, frame, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(8u * 8 + 2 * 16, Process(frame, kYuv, 8, 8).size());
}

// Frames from elsewhere with packed planes that end at a guard page, in
// sizes whose rows are not a multiple of any vector width: no conversion or
// scaling reads past a plane.
struct GuardCase
{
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
    EXPECT_EQ(S_OK, transform->SendCommand(201, static_cast<IVideoSample*>(frame.Get()), &out));
    EXPECT_TRUE(out);
    if (out)
        out->Release();
    EXPECT_EQ(1u, frame->RefCount()) << "the test's own only";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransformGuardTest,
                         ::testing::Values(GuardCase{kYuv, 17, 9, kRgb, 17, 9}, GuardCase{kYuv, 33, 7, kRgb, 50, 11},
                                           GuardCase{kYuv, 19, 5, kYuv, 7, 3},
                                           GuardCase{kRgb | kBottomUp, 21, 5, kYuv, 21, 5},
                                           GuardCase{kRgb, 13, 3, 25 | kBottomUp, 40, 31},
                                           GuardCase{26, 35, 17, kYuv, 9, 9}));

} // namespace
