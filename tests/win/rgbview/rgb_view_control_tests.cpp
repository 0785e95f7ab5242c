#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "com/ComObject.h"
#include "com/Event.h"
#include "control/Tarvex5.h"
#include "tests/win/fakes/FakeSampleSource.h"
#include "tests/win/rgbview/RgbViewFixture.h"
#include "tests/win/support/TestSupport.h"

// The RGB view under the control, re-opened by the playback thread: the
// host's video format is another size than the frames, so the first frame
// of a pass makes the view open again, for the frame's size, on the
// playback thread. Meanwhile the window's own thread is inside a call to
// the control and pumps no messages, as a host's window thread is.

namespace {

constexpr int kWinW = 320; // the host's format has the window's size
constexpr int kWinH = 240;
constexpr int kFrameW = 160; // the same aspect: the picture fills the window
constexpr int kFrameH = 120;
constexpr int kFrames = 50;
constexpr double kFrameMs = 40.0;

// A call of the host's, made on the window's thread while a pass runs.
struct HostCall
{
    const char* name;
    std::function<HRESULT(ITarvex5*, ISampleSource*)> call;
};

void PrintTo(const HostCall& c, std::ostream* os) { *os << c.name; }

class RgbViewUnderControl : public ViewFixtureOf<CGDIVideo>, public ::testing::WithParamInterface<HostCall>
{
protected:
    void SetUp() override
    {
        ViewFixtureOf::SetUp();
        m_window = std::make_unique<TestWindow>(100, 100, kWinW, kWinH);
        ASSERT_EQ(S_OK, zav::CreateComObject<CTarvex5>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&m_control)));
        m_window->SetControl(m_control);
        ASSERT_EQ(S_OK, m_control->SetViewMode(10));
        ASSERT_EQ(S_OK, m_control->put_WindowHandle(reinterpret_cast<ULONGLONG>(m_window->Handle())));
        zav::CComPtr<IVideoFormat> hostFormat;
        hostFormat.Attach(FakeVideoFormat::Create({kWinW, kWinH, 0, 0}, Live()));
        ASSERT_EQ(S_OK, m_control->put_videoFormat(hostFormat));

        m_source = FakeSampleSource::Create(Live());
        m_source->SetVideo(kFrames, 0.0, kFrameMs);
        zav::CComPtr<IVideoFormat> streamFormat;
        streamFormat.Attach(FakeVideoFormat::Create({kFrameW, kFrameH, 0, 0}, Live()));
        m_source->SetFormats(streamFormat, nullptr);
        m_source->SetFrameMaker([this](int, double startMs, double) -> IUnknown* {
            RgbFrame* frame = RgbFrame::Flat(kFrameW, kFrameH, m_colour.load(), Live());
            frame->SetStartTime(startMs);
            frame->m_hFormatAsked = m_formatAsked.Get();
            return static_cast<IVideoSample*>(frame);
        });
        ASSERT_EQ(S_OK, m_control->put_mediaSrc(m_source));
    }
    void TearDown() override
    {
        if (m_control) {
            m_control->StopPlay();
            m_window->SetControl(nullptr);
            EXPECT_EQ(0u, m_control->Release());
        }
        if (m_source) {
            EXPECT_EQ(1u, m_source->RefCount());
            m_source->Release();
        }
        ViewFixtureOf::TearDown();
    }

    uint32_t Centre() const { return At(kWinW / 2, kWinH / 2); }

    // The control has no audio player: the passes run on the steady clock.
    ClassRegistration m_noPlayer{CLSID_Quenda5, [](REFIID, void**) { return REGDB_E_CLASSNOTREG; }};
    ITarvex5* m_control = nullptr;
    FakeSampleSource* m_source = nullptr;
    std::atomic<uint32_t> m_colour{kGreen}; // of the frames read from now on
    zav::CEvent m_formatAsked{zav::EventReset::Manual};
};

TEST_P(RgbViewUnderControl, TheWindowsThreadsCallReturnsWhileThePassReopensTheView)
{
    ASSERT_EQ(S_OK, m_control->StartPlay(VARIANT_FALSE));
    // The pass is in the view: its first frame is asked for its size.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_formatAsked.Get(), kTestBoundMs));
    {
        Watchdog watchdog(std::string(GetParam().name) + " and the StopPlay after it, on the window's thread,");
        EXPECT_EQ(S_OK, GetParam().call(m_control, m_source));
        EXPECT_EQ(S_OK, m_control->StopPlay());
    }

    // The next start re-opens the view on the playback thread again, and
    // its picture reaches the window.
    m_colour = kBlue;
    ASSERT_EQ(S_OK, m_control->StartPlay(VARIANT_FALSE));
    PumpUntil([&] { return ColorNear(Centre(), kBlue); }, 8000);
    EXPECT_TRUE(ColorNear(Centre(), kBlue));
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, RgbViewUnderControl,
    ::testing::Values(HostCall{"StopPlay", [](ITarvex5* c, ISampleSource*) { return c->StopPlay(); }},
                      HostCall{"PausePlay", [](ITarvex5* c, ISampleSource*) { return c->PausePlay(); }},
                      HostCall{"OnPaint", [](ITarvex5* c, ISampleSource*) { return c->OnPaint(); }},
                      HostCall{"put_mediaSrc", [](ITarvex5* c, ISampleSource* s) { return c->put_mediaSrc(s); }}),
    [](const ::testing::TestParamInfo<HostCall>& info) { return std::string(info.param.name); });

} // namespace
