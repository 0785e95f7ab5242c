/*
 * Asks COM, from a multithreaded apartment, to create each listed companion class through its
 * registration and expects a live object of the named interface; a class that is not registered
 * skips its case instead of failing it.
 */
#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "tests/win/support/ScopedApartment.h"
#include "zavtarvex5.h"

namespace {

// One case: name doubles as the test-name suffix, while clsid and iid are what CoCreateInstance is
// given.
struct ClassCase
{
    const char* name;
    const CLSID* clsid;
    const IID* iid;
};

class ActivationTest : public ::testing::TestWithParam<ClassCase>
{
};

// Through the registered zavcompanions.dll, from a multithreaded apartment:
// only classes registered for both threading models come back direct,
// without a proxy (none of these interfaces has one).
TEST_P(ActivationTest, RegisteredClassCreatesInProcessFromAnyApartment)
{
    ScopedApartment apartment(COINIT_MULTITHREADED);
    ASSERT_HRESULT_SUCCEEDED(apartment.Result());
    zav::CComPtr<IUnknown> object;
    const HRESULT hr = CoCreateInstance(*GetParam().clsid, nullptr, CLSCTX_INPROC_SERVER, *GetParam().iid,
                                        reinterpret_cast<void**>(&object));
    // Only a missing registration skips; any other failure is reported.
    if (hr == REGDB_E_CLASSNOTREG)
        GTEST_SKIP() << "zavcompanions.dll is not registered in this prefix";
    EXPECT_HRESULT_SUCCEEDED(hr);
    EXPECT_TRUE(object);
}

// The naming lambda makes each case selectable by filter, as
// Classes/ActivationTest.RegisteredClassCreatesInProcessFromAnyApartment/Quenda5.
INSTANTIATE_TEST_SUITE_P(
    Classes, ActivationTest,
    ::testing::Values(ClassCase{"Quenda5", &CLSID_Quenda5, &IID_IQuenda5},
                      ClassCase{"VideoFormat", &CLSID_VideoFormat, &IID_IVideoFormat},
                      ClassCase{"VideoTransform", &CLSID_VideoTransform, &IID_IVideoTransform},
                      ClassCase{"SampleSource", &CLSID_SampleSource, &IID_ISampleSourceSetup},
                      ClassCase{"AudioFormat", &CLSID_AudioFormat, &IID_IAudioFormat},
                      ClassCase{"CmdParams", &CLSID_CmdParams, &IID_ICmdParamsSetup}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
