// The YV12 type the DirectShow view connects with, and the copy of a
// delivered picture into a YV12 sample.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <string>
#include <vector>

#include "companions/Yv12Picture.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/dshow/DshowSupport.h"
#include "views/Yv12MediaType.h"

namespace {

struct TypeCase
{
    int width, height, aspectX, aspectY, pixelFormat;
    LONG biWidth, biHeight;
    DWORD biSizeImage, pictAspectX, pictAspectY;
};

class Yv12TypeTest : public ::testing::TestWithParam<TypeCase>
{
protected:
    ScopedApartment m_apartment;
};

TEST_P(Yv12TypeTest, FillsTheConnectionType)
{
    const TypeCase& c = GetParam();
    zav::CComPtr<IVideoFormat> format;
    format.QueryFrom(MakeFormat(c.width, c.height, c.aspectX, c.aspectY, c.pixelFormat), IID_IVideoFormat);
    ASSERT_TRUE(format);
    zav::CMediaType mt;
    ASSERT_TRUE(FillYv12MediaType(format, mt));

    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_YV12));
    EXPECT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo2));
    EXPECT_EQ(mt.bFixedSizeSamples, TRUE);
    EXPECT_EQ(mt.bTemporalCompression, FALSE);
    EXPECT_EQ(mt.lSampleSize, 1u);
    EXPECT_EQ(mt.pUnk, nullptr);
    // 112 bytes is exactly a VIDEOINFOHEADER2, with its 40-byte BITMAPINFOHEADER and nothing after
    // it, so the cast below reads only bytes the format block holds.
    ASSERT_EQ(mt.cbFormat, 112u);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    EXPECT_TRUE(::IsRectEmpty(&info->rcSource) && ::IsRectEmpty(&info->rcTarget));
    EXPECT_EQ(info->AvgTimePerFrame, 0);
    EXPECT_EQ(info->dwInterlaceFlags, 0u);
    // With aspect 0 x 0, or with one side zero as in 4 x 0, the picture aspect falls back to the
    // picture size (640 x 481, 720 x 576); 16 x 9 passes through unchanged.
    EXPECT_EQ(info->dwPictAspectRatioX, c.pictAspectX);
    EXPECT_EQ(info->dwPictAspectRatioY, c.pictAspectY);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biWidth, c.biWidth);
    // The odd height 481 is written as 480, while the odd width 641 is kept as it is.
    EXPECT_EQ(info->bmiHeader.biHeight, c.biHeight);
    EXPECT_EQ(info->bmiHeader.biPlanes, 1);
    EXPECT_EQ(info->bmiHeader.biBitCount, 12);
    EXPECT_EQ(info->bmiHeader.biCompression, 0x32315659u);
    // biSizeImage is width × height × 3 / 2 of the size asked for: 720 × 576 × 3 / 2 = 622080, and
    // 640 × 481 × 3 / 2 = 461760 even though biHeight says 480.
    EXPECT_EQ(info->bmiHeader.biSizeImage, c.biSizeImage);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Yv12TypeTest,
    ::testing::Values(TypeCase{640, 481, 0, 0, kVpfYuv420, 640, 480, 461760, 640, 481},
                      TypeCase{641, 480, 0, 0, kVpfYuv420, 641, 480, 461520, 641, 480},
                      TypeCase{720, 576, 16, 9, kVpfYuv420, 720, 576, 622080, 16, 9},
                      TypeCase{720, 576, 4, 0, kVpfYuv420, 720, 576, 622080, 720, 576},
                      // The view works in YUV whatever the input says.
                      TypeCase{320, 240, 0, 0, kVpfRgb32, 320, 240, 115200, 320, 240}),
    [](const ::testing::TestParamInfo<TypeCase>& info) {
        // Each case is named from its inputs, such as 720x576_aspect16x9_format and the number of
        // kVpfYuv420, so a failing size can be read from the test list.
        const TypeCase& c = info.param;
        return std::to_string(c.width) + "x" + std::to_string(c.height) + "_aspect" + std::to_string(c.aspectX) + "x" +
               std::to_string(c.aspectY) + "_format" + std::to_string(c.pixelFormat);
    });

TEST(Yv12Type, RefusesWhatHasNoPictureOrWouldWrap)
{
    ScopedApartment apartment;
    zav::CMediaType mt;
    // A null format is refused before any size is looked at.
    EXPECT_FALSE(FillYv12MediaType(nullptr, mt));
    const struct
    {
        // Zero or negative sides hold no picture; 40000 × 40000 × 3 / 2 = 2,400,000,000 bytes,
        // which is past the largest positive 32-bit value.
        int width, height;
    } bad[] = {{0, 480}, {640, 0}, {-640, 480}, {40000, 40000}};
    for (const auto& b : bad) {
        zav::CComPtr<IVideoFormat> format;
        format.QueryFrom(MakeFormat(b.width, b.height), IID_IVideoFormat);
        ASSERT_TRUE(format);
        EXPECT_FALSE(FillYv12MediaType(format, mt)) << b.width << "x" << b.height;
        // A refused fill leaves no format block behind in mt.
        EXPECT_EQ(mt.pbFormat, nullptr);
    }
    // The largest picture still in range.
    zav::CComPtr<IVideoFormat> format;
    // 32768 × 43690 × 3 / 2 = 2,147,450,880 bytes, just under 2,147,483,647, so this size is still
    // accepted.
    format.QueryFrom(MakeFormat(32768, 43690), IID_IVideoFormat);
    EXPECT_TRUE(FillYv12MediaType(format, mt));
}

// A 6 x 5 picture with a different value in every plane: the sample holds
// Y at 6 x 4, then V, then U at 3 x 2.
TEST(Yv12Copy, LaysOutYThenVThenU)
{
    ScopedApartment apartment;
    const zav::CComPtr<IUnknown> picture = MakeFrame(6, 5, 10, 20, 30);
    ASSERT_TRUE(picture);
    // The eight bytes past the 36 that the copy needs start as 0xEE and must still be 0xEE
    // afterwards, which shows nothing is written beyond the YV12 picture.
    std::vector<uint8_t> sample(Yv12Bytes(6, 4) + 8, 0xEE);
    ASSERT_EQ(Yv12Bytes(6, 4), 36u);
    // Only the first four of the five rows are copied: Yv12Bytes(6, 4) is 6 × 4 luma bytes plus
    // two 3 × 2 chroma planes, 24 + 6 + 6 = 36.
    ASSERT_EQ(CopyPictureToYv12(picture, 6, 4, sample.data(), sample.size()), 36u);
    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> v(24, 10);
        // MakeFrame takes y, u and v in that order, so 30 is V and comes before U's 20.
        v.insert(v.end(), 6, 30);
        v.insert(v.end(), 6, 20);
        v.insert(v.end(), 8, 0xEE);
        return v;
    }();
    EXPECT_EQ(sample, expected);
}

TEST(Yv12Copy, CopiesNothingThatDoesNotFit)
{
    ScopedApartment apartment;
    std::vector<uint8_t> sample(1024, 0xEE);
    const zav::CComPtr<IUnknown> picture = MakeFrame(8, 8, 1, 2, 3);
    // An 8 x 8 picture needs 64 + 16 + 16 = 96 bytes; a size other than the picture's, a buffer
    // one byte short, a null picture or an object that is only a format each return 0.
    EXPECT_EQ(CopyPictureToYv12(picture, 10, 8, sample.data(), sample.size()), 0u);  // other width
    EXPECT_EQ(CopyPictureToYv12(picture, 8, 6, sample.data(), sample.size()), 0u);   // other height
    EXPECT_EQ(CopyPictureToYv12(picture, 8, 8, sample.data(), 95), 0u);              // buffer too small
    EXPECT_EQ(CopyPictureToYv12(nullptr, 8, 8, sample.data(), sample.size()), 0u);
    EXPECT_EQ(CopyPictureToYv12(MakeFormat(8, 8), 8, 8, sample.data(), sample.size()), 0u); // not a picture
    // None of the refused calls wrote to the buffer.
    EXPECT_EQ(sample, std::vector<uint8_t>(1024, 0xEE));
    EXPECT_EQ(CopyPictureToYv12(picture, 8, 8, sample.data(), 96), 96u);
}

} // namespace
