/*
 * Checks the companion format and parameter objects directly, created through CreateComObject
 * rather than COM: video and audio formats for their defaults, refused values and clones that
 * share no state, and the command-parameter store for case-blind names, typed getters that write
 * only on a type match, replacement and removal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/AudioFormat.h"
#include "companions/CmdParams.h"
#include "companions/VideoFormat.h"
#include "tests/win/companions/Fakes.h"

namespace {

// Creates T with no outer object and returns it as I; a failed creation is recorded without
// stopping the test.
template <class T, class I>
zav::CComPtr<I> Make(REFIID iid)
{
    zav::CComPtr<I> p;
    EXPECT_HRESULT_SUCCEEDED(zav::CreateComObject<T>(nullptr, iid, reinterpret_cast<void**>(&p)));
    return p;
}

VideoFormatInfo ReadVideo(IUnknown* format)
{
    // Every field starts at -1 so a field that Read leaves unset fails the checks instead of
    // passing by chance.
    VideoFormatInfo info{-1, -1, -1.0, -1, -1, -1};
    EXPECT_TRUE(CVideoFormat::Read(format, info));
    return info;
}

TEST(VideoFormatTest, FreshObjectAnswersEverything)
{
    auto format = Make<CVideoFormat, IVideoFormat>(IID_IVideoFormat);
    const VideoFormatInfo info = ReadVideo(format);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(240, info.height);
    EXPECT_EQ(25.0, info.fps);
    EXPECT_EQ(0, info.aspectX);
    EXPECT_EQ(0, info.aspectY);
    EXPECT_EQ(0, info.pixelFormat);
}

TEST(VideoFormatTest, CloneIsIndependent)
{
    auto format = Make<CVideoFormat, IVideoFormat>(IID_IVideoFormat);
    zav::CComPtr<IVideoFormatSetup> setup;
    ASSERT_HRESULT_SUCCEEDED(setup.QueryFrom(format, IID_IVideoFormatSetup));
    setup->SetSize(640, 360);
    setup->SetFrameRate(29.97);
    setup->SetAspect(16, 9);

    zav::CComPtr<IUnknown> copy;
    ASSERT_HRESULT_SUCCEEDED(format->Clone(&copy));
    ASSERT_TRUE(copy);
    zav::CComPtr<IVideoFormat> copyFormat;
    ASSERT_HRESULT_SUCCEEDED(copyFormat.QueryFrom(copy, IID_IVideoFormat));
    // The pixel format is changed on the copy only after cloning; the original still reading 0
    // shows the two share no state, while the size, rate and aspect set before cloning carry over.
    EXPECT_HRESULT_SUCCEEDED(copyFormat->SetPixelFormat(static_cast<int>(28u | 0x80000000u)));

    const VideoFormatInfo original = ReadVideo(format);
    const VideoFormatInfo cloned = ReadVideo(copy);
    EXPECT_EQ(0, original.pixelFormat);
    EXPECT_EQ(static_cast<int>(28u | 0x80000000u), cloned.pixelFormat);
    EXPECT_EQ(640, cloned.width);
    EXPECT_EQ(360, cloned.height);
    // Compared exactly, so 29.97 must come back bit for bit, without any conversion that changes
    // it.
    EXPECT_EQ(29.97, cloned.fps);
    EXPECT_EQ(16, cloned.aspectX);
    EXPECT_EQ(9, cloned.aspectY);
}

TEST(VideoFormatTest, RefusesImpossibleValuesAndKeepsItsOwn)
{
    auto format = Make<CVideoFormat, IVideoFormat>(IID_IVideoFormat);
    zav::CComPtr<IVideoFormatSetup> setup;
    ASSERT_HRESULT_SUCCEEDED(setup.QueryFrom(format, IID_IVideoFormatSetup));
    EXPECT_EQ(E_INVALIDARG, setup->SetSize(0, 10));
    EXPECT_EQ(E_INVALIDARG, setup->SetSize(10, -1));
    EXPECT_EQ(E_INVALIDARG, setup->SetFrameRate(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(E_INVALIDARG, setup->SetFrameRate(0.0));
    EXPECT_EQ(E_INVALIDARG, setup->SetAspect(-1, 1));
    EXPECT_EQ(E_INVALIDARG, format->SetPixelFormat(3));
    EXPECT_EQ(E_POINTER, format->Clone(nullptr));
    EXPECT_EQ(E_POINTER, format->GetWidth(nullptr));
    // Every refusal above leaves the defaults in place.
    const VideoFormatInfo info = ReadVideo(format);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(25.0, info.fps);
    EXPECT_EQ(0, info.pixelFormat);
}

TEST(AudioFormatTest, DefaultsSettersAndIndependentClone)
{
    auto format = Make<CAudioFormat, IAudioFormat>(IID_IAudioFormat);
    AudioFormatInfo info{-1, -1, -1};
    ASSERT_TRUE(CAudioFormat::Read(format, info));
    EXPECT_EQ(44100, info.sampleRate);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(16, info.bitsPerSample);

    zav::CComPtr<IAudioFormatSetup> setup;
    ASSERT_HRESULT_SUCCEEDED(setup.QueryFrom(format, IID_IAudioFormatSetup));
    EXPECT_HRESULT_SUCCEEDED(setup->SetSampleRate(22050));
    EXPECT_HRESULT_SUCCEEDED(setup->SetChannels(1));
    EXPECT_HRESULT_SUCCEEDED(format->SetBitsPerSample(8));
    // 12 bits is refused while 8 is accepted; a rate of 0 and 0 channels are refused and keep the
    // 22050 and 1 just set.
    EXPECT_EQ(E_INVALIDARG, format->SetBitsPerSample(12));
    EXPECT_EQ(E_INVALIDARG, setup->SetSampleRate(0));
    EXPECT_EQ(E_INVALIDARG, setup->SetChannels(0));

    zav::CComPtr<IUnknown> copy;
    ASSERT_HRESULT_SUCCEEDED(format->Clone(&copy));
    zav::CComPtr<IAudioFormat> copyFormat;
    ASSERT_HRESULT_SUCCEEDED(copyFormat.QueryFrom(copy, IID_IAudioFormat));
    // Only the copy moves back to 16 bits; the original reading 8 afterwards shows the clone is
    // independent, and the copy keeps the rate set before cloning.
    copyFormat->SetBitsPerSample(16);

    ASSERT_TRUE(CAudioFormat::Read(format, info));
    EXPECT_EQ(22050, info.sampleRate);
    EXPECT_EQ(1, info.channels);
    EXPECT_EQ(8, info.bitsPerSample);
    ASSERT_TRUE(CAudioFormat::Read(copy, info));
    EXPECT_EQ(22050, info.sampleRate);
    EXPECT_EQ(16, info.bitsPerSample);
}

// Each row sets one name with one type; every getter is then asked for
// that name, and only the matching one may write.
enum class ParamType { Bool, Int, Color, Int64, Double };

class CmdParamsTest : public ::testing::TestWithParam<ParamType>
{
protected:
    // Each parameter gets a fresh store, so the one name set in the test is the only one present.
    void SetUp() override
    {
        params = Make<CCmdParams, ICmdParams>(IID_ICmdParams);
        ASSERT_HRESULT_SUCCEEDED(setup.QueryFrom(params, IID_ICmdParamsSetup));
    }
    zav::CComPtr<ICmdParams> params;
    zav::CComPtr<ICmdParamsSetup> setup;
};

TEST_P(CmdParamsTest, OnlyTheGetterOfTheStoredTypeWrites)
{
    const ParamType type = GetParam();
    BSTR name = SysAllocString(L"Position");
    BSTR asked = SysAllocString(L"POSITION"); // names match without case
    BSTR absent = SysAllocString(L"Absent");
    switch (type) {
    case ParamType::Bool: setup->SetBoolParam(name, 1); break;
    case ParamType::Int: setup->SetIntParam(name, -42); break;
    case ParamType::Color: setup->SetColorParam(name, 0x00112233); break;
    case ParamType::Int64: setup->SetInt64Param(name, 0x123456789ULL); break;
    case ParamType::Double: setup->SetDoubleParam(name, 1234.5); break;
    }

    // Distinct sentinels: a getter that writes when it should not changes its variable, which the
    // checks below catch.
    VARIANT_BOOL b = 5;
    int i = 7;
    DWORD c = 9;
    ULONGLONG l = 11;
    double d = 13.0;
    // Every getter is asked under the upper-case name; only the one for the stored type answers
    // S_OK, the rest S_FALSE.
    EXPECT_EQ(type == ParamType::Bool ? S_OK : S_FALSE, params->GetBoolParam(asked, 0, &b));
    EXPECT_EQ(type == ParamType::Int ? S_OK : S_FALSE, params->GetIntParam(asked, 0, &i));
    EXPECT_EQ(type == ParamType::Color ? S_OK : S_FALSE, params->GetColorParam(asked, 0, &c));
    EXPECT_EQ(type == ParamType::Int64 ? S_OK : S_FALSE, params->GetInt64Param(asked, 0, &l));
    EXPECT_EQ(type == ParamType::Double ? S_OK : S_FALSE, params->GetDoubleParam(asked, 0, &d));
    // A bool stored as 1 reads back as VARIANT_TRUE.
    EXPECT_EQ(type == ParamType::Bool ? VARIANT_TRUE : 5, b);
    EXPECT_EQ(type == ParamType::Int ? -42 : 7, i);
    EXPECT_EQ(type == ParamType::Color ? 0x00112233u : 9u, c);
    EXPECT_EQ(type == ParamType::Int64 ? 0x123456789ULL : 11ULL, l);
    EXPECT_EQ(type == ParamType::Double ? 1234.5 : 13.0, d);

    // An absent name writes nothing, whatever the getter.
    EXPECT_EQ(S_FALSE, params->GetBoolParam(absent, -1, &b));
    // With an absent name the value passed as the second argument, here -1, is not written either:
    // i keeps -42 or 7.
    EXPECT_EQ(S_FALSE, params->GetIntParam(absent, -1, &i));
    EXPECT_EQ(S_FALSE, params->GetDoubleParam(absent, 0, &d));
    EXPECT_EQ(type == ParamType::Int ? -42 : 7, i);

    // Removed, the name answers no getter.
    EXPECT_EQ(S_OK, setup->RemoveParam(name));
    // Reset so that any write after removal would show.
    i = 7;
    d = 13.0;
    // Asked under the exact-case name, the removed entry still answers S_FALSE.
    EXPECT_EQ(S_FALSE, params->GetIntParam(name, 0, &i));
    EXPECT_EQ(S_FALSE, params->GetDoubleParam(name, 0, &d));
    EXPECT_EQ(7, i);
    EXPECT_EQ(13.0, d);
    SysFreeString(name);
    SysFreeString(asked);
    SysFreeString(absent);
}

// One instance per stored type, so each getter is the match once and a mismatch four times.
INSTANTIATE_TEST_SUITE_P(Types, CmdParamsTest,
                         ::testing::Values(ParamType::Bool, ParamType::Int, ParamType::Color, ParamType::Int64,
                                           ParamType::Double));

// Setting Double after Int on the same name replaces the entry: the Int getter then answers
// S_FALSE and leaves i at 7. A null output gives E_POINTER, and a null name gives E_INVALIDARG for
// getter and setter alike.
TEST(CmdParamsRules, SettingANameAgainReplacesItsTypeAndBadNamesAreRefused)
{
    auto params = Make<CCmdParams, ICmdParams>(IID_ICmdParams);
    zav::CComPtr<ICmdParamsSetup> setup;
    ASSERT_HRESULT_SUCCEEDED(setup.QueryFrom(params, IID_ICmdParamsSetup));
    BSTR name = SysAllocString(L"Operation");
    setup->SetIntParam(name, 3);
    setup->SetDoubleParam(name, 2.5);
    int i = 7;
    double d = 0.0;
    EXPECT_EQ(S_FALSE, params->GetIntParam(name, -1, &i));
    EXPECT_EQ(S_OK, params->GetDoubleParam(name, -1, &d));
    EXPECT_EQ(7, i);
    EXPECT_EQ(2.5, d);
    EXPECT_EQ(E_POINTER, params->GetDoubleParam(name, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, params->GetIntParam(nullptr, 0, &i));
    EXPECT_EQ(E_INVALIDARG, setup->SetIntParam(nullptr, 1));
    EXPECT_EQ(7, i);
    SysFreeString(name);
}

} // namespace
