/*
 * Runs each listed call with FailingNew armed around it for k = 0, 1, 2 and so on, ending the loop
 * after the first round in which Reached reports the failure point was not reached. A fresh Stage
 * builds the source, transform, audio format and an advised player before failure is armed, so
 * only the call itself can meet a failing allocation. Every result must be S_OK or E_OUTOFMEMORY,
 * and a failed call must hand out nothing. Once the stage is gone, the module lock count and the
 * sink's references must be zero. At least one round must actually have reached a failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/AudioFormat.h"
#include "companions/Quenda5.h"
#include "companions/SampleSource.h"
#include "companions/VideoFormat.h"
#include "companions/VideoTransform.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/companions/FailingNew.h"
#include "tests/win/fakes/RecordingSink.h"

// The source, the transform and the player's event point when memory runs
// out, one allocation after another: every call fails with E_OUTOFMEMORY
// or succeeds, hands out nothing on a failure, and leaves no object behind.

namespace {

// The upper bound on k; a call that makes more allocations than this is tried only this far.
constexpr long kMostAllocations = 64;

// The objects a call works on, made before any allocation fails; the sink
// is advised to the player's point.
struct Stage
{
    explicit Stage(RecordingSink& sink) : sink(sink)
    {
        EXPECT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CSampleSource>(nullptr, IID_ISampleSource, reinterpret_cast<void**>(&source)));
        zav::CComPtr<ISampleSourceSetup> setup;
        setup.QueryFrom(source, IID_ISampleSourceSetup);
        // A 64×48 generator at 25 fps for 1000 ms; one frame is read here as the input for the
        // ProcessSample case.
        EXPECT_HRESULT_SUCCEEDED(setup->UseGenerator(64, 48, 25.0, 1000.0, 1));
        EXPECT_HRESULT_SUCCEEDED(source->ReadVideoSample(kSrcStreamDefault, 0, &frame));

        EXPECT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CVideoTransform>(nullptr, IID_IVideoTransform, reinterpret_cast<void**>(&transform)));
        VideoFormatInfo rgb;
        rgb.width = 32;
        rgb.height = 24;
        rgb.pixelFormat = kVpfRgb32;
        zav::CComPtr<IUnknown> output;
        EXPECT_HRESULT_SUCCEEDED(CVideoFormat::Create(rgb, &output));
        // The transform's output is set to 32×24 RGB32, so ProcessSample has a conversion to do on
        // the 64×48 frame.
        EXPECT_HRESULT_SUCCEEDED(transform->SendCommand(kCmdSetOutputFormat, output, nullptr));
        // mono is a 22050 Hz, one-channel, 16-bit format for the SetAudioStreamFormat case.
        EXPECT_HRESULT_SUCCEEDED(CAudioFormat::Create({22050, 1, 16}, &mono));

        // The player pointer is local; the stage keeps only the connection point.
        zav::CComPtr<IQuenda5> player;
        EXPECT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CQuenda5>(nullptr, IID_IQuenda5, reinterpret_cast<void**>(&player)));
        zav::CComPtr<IConnectionPointContainer> container;
        container.QueryFrom(player, IID_IConnectionPointContainer);
        EXPECT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point));
        EXPECT_HRESULT_SUCCEEDED(point->Advise(static_cast<IDispatch*>(&sink), &cookie));
    }
    // Unadvising lets the sink's reference count return to zero before the test checks it.
    ~Stage() { point->Unadvise(cookie); }

    zav::CComPtr<ISampleSource> source;
    zav::CComPtr<IUnknown> frame;
    zav::CComPtr<IVideoTransform> transform;
    zav::CComPtr<IUnknown> mono;
    zav::CComPtr<IConnectionPoint> point;
    // Held by reference, since the sink must outlive the stage so it can be checked after it.
    RecordingSink& sink;
    DWORD cookie = 0;
};

struct MemoryCase
{
    // Also serves as the test name's suffix.
    const char* name;
    // The call's result; out is what it handed out, if anything.
    std::function<HRESULT(Stage&, zav::CComPtr<IUnknown>& out)> call;
};

class StandInMemoryTest : public ::testing::TestWithParam<MemoryCase>
{};

TEST_P(StandInMemoryTest, EveryFailingAllocationFailsCleanly)
{
    const MemoryCase& c = GetParam();
    int failures = 0;
    for (long k = 0; k < kMostAllocations; ++k) {
        // reached stays false when k lies past the call's allocations; then no failure happened,
        // and the loop ends after this round's checks.
        bool reached = false;
        RecordingSink sink{DIID__IQuenda5Events};
        {
            Stage stage(sink);
            zav::CComPtr<IUnknown> out;
            HRESULT hr = S_OK;
            {
                // Failure is armed for the call only, not for the stage's setup or teardown.
                FailingNew failing(k);
                hr = c.call(stage, out);
                reached = failing.Reached();
            }
            EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << "allocation " << k << ": " << std::hex << hr;
            if (FAILED(hr))
                EXPECT_FALSE(out) << "allocation " << k;
            // Counts the rounds in which an allocation really failed; at least one is needed.
            failures += reached;
        }
        // Checked after the stage is destroyed, so any object left behind on a failure path still
        // holds a lock.
        EXPECT_EQ(0, zav::CDllModule::Current()->GetLockCount()) << "allocation " << k;
        EXPECT_EQ(0, sink.Refs()) << "allocation " << k;
        if (!reached)
            break;
    }
    EXPECT_GT(failures, 0) << "no allocation was made to fail";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StandInMemoryTest,
    ::
        testing::Values(MemoryCase{"ReadVideoSample",
                                   [](Stage& s, zav::CComPtr<IUnknown>& out) {
                                       return s.source->ReadVideoSample(kSrcStreamDefault, 0, &out);
                                   }},
                        MemoryCase{"ReadAudioSample",
                                   [](Stage& s, zav::CComPtr<IUnknown>& out) {
                                       return s.source->ReadAudioSample(kSrcStreamDefault, 0, 50.0, &out);
                                   }},
                        MemoryCase{"SetAudioStreamFormat",
                                   [](Stage& s, zav::CComPtr<IUnknown>&) {
                                       return s.source->SetAudioStreamFormat(kSrcStreamDefault, s.mono);
                                   }},
                        MemoryCase{"ProcessSample",
                                   [](Stage& s, zav::CComPtr<IUnknown>& out) {
                                       return s.transform->SendCommand(kCmdProcessSample, s.frame, &out);
                                   }},
                        MemoryCase{"Advise",
                                   [](Stage& s, zav::CComPtr<IUnknown>&) {
                                       DWORD cookie = 0; // a second connection of the same sink
                                       const HRESULT hr = s.point->Advise(static_cast<IDispatch*>(&s.sink), &cookie);
                                       // On success the extra connection is removed again; on
                                       // failure the cookie must stay 0.
                                       if (SUCCEEDED(hr))
                                           s.point->Unadvise(cookie);
                                       else
                                           EXPECT_EQ(0u, cookie);
                                       return hr;
                                   }},
                        MemoryCase{
                            "EnumConnections",
                            [](Stage& s, zav::CComPtr<IUnknown>& out) {
                                IEnumConnections* connections = nullptr;
                                const HRESULT hr = s.point->EnumConnections(&connections);
                                // Attach takes over the enumerator's reference without adding one,
                                // so out owns it and is null when the call failed.
                                out.Attach(connections);
                                return hr;
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
