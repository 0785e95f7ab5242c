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
#include "tests/win/fakes/RecordingSink.h"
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

// The control in view mode 10 on a window of the test's thread, with the
// host's format set and a source of flat frames; no audio player.
class ControlOverRgbView : public ViewFixtureOf<CGDIVideo>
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
    PlayState State()
    {
        long state = -1;
        EXPECT_EQ(S_OK, m_control->get_State(&state));
        return static_cast<PlayState>(state);
    }

    // The control has no audio player: the passes run on the steady clock.
    ClassRegistration m_noPlayer{CLSID_Quenda5, [](REFIID, void**) { return REGDB_E_CLASSNOTREG; }};
    ITarvex5* m_control = nullptr;
    FakeSampleSource* m_source = nullptr;
    std::atomic<uint32_t> m_colour{kGreen}; // of the frames read from now on
    zav::CEvent m_formatAsked{zav::EventReset::Manual};
};

class RgbViewUnderControl : public ControlOverRgbView, public ::testing::WithParamInterface<HostCall>
{};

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

// A command made on the thread of a start under way, from inside that
// start: the host's window procedure, which the view's Open calls when it
// shows the hidden window, or the source calling back from the start's video
// format call or from a resume's seek. It waits for no start, its own
// included: it returns, and the start finishes as it would have.
enum class Inside { WindowShown, FormatCall, ResumeSeek };

struct NestedCase
{
    const char* name;
    Inside inside;
    std::function<HRESULT(ITarvex5*)> command;
    PlayState after;
};

void PrintTo(const NestedCase& c, std::ostream* os) { *os << c.name; }

class NestedCommand : public ControlOverRgbView, public ::testing::WithParamInterface<NestedCase>
{
protected:
    void SetUp() override
    {
        ControlOverRgbView::SetUp();
        // Enough frames that a resumed pass is still playing when looked at.
        m_source->SetVideo(1000, 0.0, kFrameMs);
        zav::CComPtr<IConnectionPointContainer> container;
        container.QueryFrom(m_control, IID_IConnectionPointContainer);
        ASSERT_TRUE(container);
        ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__ITarvex5Events, &m_point));
        ASSERT_EQ(S_OK, m_point->Advise(&m_sink, &m_cookie));
    }
    void TearDown() override
    {
        if (m_point) {
            m_point->Unadvise(m_cookie);
            m_point.Release();
        }
        ControlOverRgbView::TearDown();
        EXPECT_EQ(0, m_sink.Refs());
    }
    // The events without OnTimer, once n have come and a little longer, so
    // that one too many would show.
    std::vector<DISPID> EventsAfter(size_t n)
    {
        Eventually([&] { return m_sink.IdsWithout(kDispOnTimer).size() >= n; });
        Pump(200);
        return m_sink.IdsWithout(kDispOnTimer);
    }

    RecordingSink m_sink{DIID__ITarvex5Events};
    zav::CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

TEST_P(NestedCommand, ReturnsAndLeavesItsOwnStartToFinish)
{
    const NestedCase& c = GetParam();
    const bool resume = c.inside == Inside::ResumeSeek;
    size_t eventsBefore = 0;
    if (resume) {
        ASSERT_EQ(S_OK, m_control->StartPlay(VARIANT_TRUE));
        eventsBefore = EventsAfter(1).size();
    }
    HRESULT inner = E_FAIL;
    bool made = false;
    auto command = [&] {
        inner = c.command(m_control);
        made = true;
    };
    switch (c.inside) {
    case Inside::WindowShown:
        // Opening the control's view showed the window: hidden again, the
        // start's Open shows it.
        ShowWindow(m_window->Handle(), SW_HIDE);
        Pump(100);
        m_window->OnNextShow(command);
        break;
    case Inside::FormatCall: m_source->HookNext("GetVideoFormat", command); break;
    case Inside::ResumeSeek: m_source->HookNext("SeekVideo", command); break;
    }
    HRESULT outer = E_FAIL;
    {
        Watchdog watchdog(std::string(c.name) + ", made inside its own thread's start,");
        outer = m_control->StartPlay(resume ? VARIANT_FALSE : VARIANT_TRUE);
    }
    EXPECT_EQ(S_OK, outer);
    EXPECT_TRUE(made) << "the command was not made inside the start";
    EXPECT_EQ(S_OK, inner);
    EXPECT_EQ(c.after, State());
    // One state change: the start's, or the stop's when it won.
    const std::vector<DISPID> events = EventsAfter(eventsBefore + 1);
    EXPECT_EQ(std::vector<DISPID>{kDispOnChangeState},
              std::vector<DISPID>(events.begin() + eventsBefore, events.end()));
}

HRESULT NextFrame(ITarvex5* c) { return c->NextFrame(); }
HRESULT Play(ITarvex5* c) { return c->StartPlay(VARIANT_FALSE); }
HRESULT Stop(ITarvex5* c) { return c->StopPlay(); }

// A stop made inside a fresh start finds state 0 and does nothing; inside a
// resume it wins.
INSTANTIATE_TEST_SUITE_P(
    Table, NestedCommand,
    ::testing::Values(NestedCase{"NextFrameWhenShown", Inside::WindowShown, NextFrame, PlayState::Paused},
                      NestedCase{"StartPlayWhenShown", Inside::WindowShown, Play, PlayState::Paused},
                      NestedCase{"StopPlayWhenShown", Inside::WindowShown, Stop, PlayState::Paused},
                      NestedCase{"NextFrameInFormatCall", Inside::FormatCall, NextFrame, PlayState::Paused},
                      NestedCase{"StartPlayInFormatCall", Inside::FormatCall, Play, PlayState::Paused},
                      NestedCase{"StopPlayInFormatCall", Inside::FormatCall, Stop, PlayState::Paused},
                      NestedCase{"NextFrameInResumeSeek", Inside::ResumeSeek, NextFrame, PlayState::Playing},
                      NestedCase{"StartPlayInResumeSeek", Inside::ResumeSeek, Play, PlayState::Playing},
                      NestedCase{"StopPlayInResumeSeek", Inside::ResumeSeek, Stop, PlayState::Stopped}),
    [](const ::testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

} // namespace
