#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "tests/win/companions/MediaFiles.h"
#include "tests/win/dshow/DshowSupport.h"
#include "tests/win/dshow/QuartzStandIn.h"
#include "tests/win/support/TestSupport.h"
#include "tests/win/views/ViewTestKit.h"
#include "zavtarvex5.h"

// A clip of flat colours played through the registered control into a
// borderless top-level window, in each kind of view; the window's centre
// tells which frame shows.

namespace {

constexpr int kClipW = 64;
constexpr int kClipH = 48;
constexpr double kFrameMs = 500.0; // 2 fps: each frame stays up long
constexpr YuvColour kGrey{200, 128, 128};
const YuvColour kColours[] = {kRed, kGreen, kBlue, kGrey};
constexpr int kFrames = 4;
constexpr DWORD kColourBoundMs = 8000;
constexpr long kStopped = 0, kPaused = 2;

std::vector<uint8_t> FlatFrame(int width, int height, int index)
{
    const YuvColour c = kColours[index];
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, c.y);
    const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
    pixels.insert(pixels.end(), chroma, c.u);
    pixels.insert(pixels.end(), chroma, c.v);
    return pixels;
}

// A view mode the clip plays in.
struct ViewCase
{
    const char* name;
    long mode;
    bool directShow;
    int maxDiff; // how far a shown colour may be from the formula's
};

void PrintTo(const ViewCase& view, std::ostream* os) { *os << view.name << " view, mode " << view.mode; }

// The two DirectDraw conversion forms differ by a step or two; Wine's VMR-7
// converts with a range of its own (some 18 steps from the formula's here).
constexpr ViewCase kYuvView{"Yuv", 0, false, 8};
constexpr ViewCase kRgbView{"Rgb", 10, false, 8};
constexpr ViewCase kDirectShowView{"DirectShow", 1, true, 24};

class E2eTest : public ::testing::Test
{
protected:
    // The control, made through COM, shows the clip in `view`'s mode.
    void SetUpFor(const ViewCase& view)
    {
        m_maxDiff = view.maxDiff;
        if (view.directShow) {
            // Wine's graph cannot step: the stepping stand-in wraps it, and
            // the renderer's stand-in counts the VMR-7 objects.
            m_graphs = std::make_unique<CQuartzStandIn>(CLSID_FilterGraph, CQuartzStandIn::Stepping::Steps);
            m_renderers = std::make_unique<CQuartzStandIn>(CLSID_VideoMixingRenderer, CQuartzStandIn::Stepping::Quartz);
            ASSERT_TRUE(m_graphs->Registered() && m_renderers->Registered());
        }
        HRESULT hr = CoCreateInstance(CLSID_Tarvex5, nullptr, CLSCTX_INPROC_SERVER, IID_ITarvex5,
                                      reinterpret_cast<void**>(&m_control));
        ASSERT_EQ(S_OK, hr) << "the control is not registered";
        m_window.SetControl(m_control.Get());
        Pump(300);

        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleSource, nullptr, CLSCTX_INPROC_SERVER, IID_ISampleSourceSetup,
                                         reinterpret_cast<void**>(&m_source)));
        BSTR path = SysAllocString(m_clip.Path().c_str());
        hr = m_source->OpenFiles(path, nullptr);
        SysFreeString(path);
        ASSERT_EQ(S_OK, hr);

        ASSERT_EQ(S_OK, m_control->SetViewMode(view.mode));
        ASSERT_EQ(S_OK, m_control->put_WindowHandle(reinterpret_cast<ULONGLONG>(m_window.Handle())));
        ASSERT_EQ(S_OK, m_control->put_mediaSrc(m_source.Get()));
    }

    // Stopped and released as a host leaves it: every reference comes back.
    void TearDown() override
    {
        if (m_control) {
            m_control->StopPlay();
            m_window.SetControl(nullptr);
            EXPECT_EQ(0u, m_control.Detach()->Release()) << "the control is still referenced";
        }
        if (m_source)
            EXPECT_EQ(0u, m_source.Detach()->Release()) << "the media source is still referenced";
        if (m_graphs) {
            EXPECT_EQ(0, m_graphs->Alive()) << "a filter graph is still referenced";
            EXPECT_EQ(0, m_renderers->Alive()) << "a renderer is still referenced";
        }
    }

    long State() const
    {
        long state = -1;
        m_control->get_State(&state);
        return state;
    }
    double Now() const
    {
        double ms = -1.0;
        m_control->get_CurrentTime(&ms);
        return ms;
    }

    uint32_t Centre() const { return WindowPixel(m_window, kWinW / 2, kWinH / 2); }

    // The frame whose colour the centre shows, or -1.
    int FrameShown() const
    {
        const uint32_t seen = Centre();
        for (int i = 0; i < kFrames; ++i)
            if (ColorNear(seen, kColours[i].Rgb(), m_maxDiff))
                return i;
        return -1;
    }

    ::testing::AssertionResult Shows(int frame) const
    {
        PumpUntil([&] { return FrameShown() == frame; }, kColourBoundMs);
        const uint32_t seen = Centre();
        return ColorNear(seen, kColours[frame].Rgb(), m_maxDiff) << " (frame " << frame << ")";
    }

    // Pumps until the state is `state`, within a generous bound.
    bool Reaches(long state) { return PumpUntil([&] { return State() == state; }, kColourBoundMs); }

    // Samples the centre while the clip plays to its end, where playback
    // pauses at position 0; the frames seen,
    // in the order seen, repeats collapsed.
    std::vector<int> FramesUntilEnd()
    {
        std::vector<int> seen;
        PumpUntil(
            [&] {
                const int frame = FrameShown();
                if (frame >= 0 && (seen.empty() || seen.back() != frame))
                    seen.push_back(frame);
                return State() == kPaused; // the end of the media pauses
            },
            20000);
        return seen;
    }

    // Larger than the clip: Wine's VMR-7 misplaces a picture larger than
    // its window.
    static constexpr int kWinW = 160;
    static constexpr int kWinH = 120;
    ScopedApartment m_apartment;
    TempFile m_clip{MakeY4m(kClipW, kClipH, "F2:1", kFrames, FlatFrame)};
    TestWindow m_window{120, 120, kWinW, kWinH};
    int m_maxDiff = 0;
    // Registered before the control is made, revoked after it has gone.
    std::unique_ptr<CQuartzStandIn> m_graphs;
    std::unique_ptr<CQuartzStandIn> m_renderers;
    zav::CComPtr<ISampleSourceSetup> m_source;
    zav::CComPtr<ITarvex5> m_control;
};

// The same clip in every kind of view: the YUV view, the RGB view (the
// transform hands it RGB32) and the DirectShow view.
class E2eViewTest : public E2eTest, public ::testing::WithParamInterface<ViewCase>
{
protected:
    void SetUp() override { SetUpFor(GetParam()); }
};

std::string Joined(const std::vector<int>& frames)
{
    std::string s;
    for (int f : frames)
        s += std::to_string(f) + " ";
    return s;
}

TEST_P(E2eViewTest, PlayShowsTheFramesInOrderToTheEnd)
{
    ASSERT_EQ(S_OK, m_control->StartPlay(VARIANT_FALSE));
    const std::vector<int> seen = FramesUntilEnd();
    EXPECT_EQ(kPaused, State()) << "the clip did not end";
    EXPECT_EQ(0.0, Now());
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << Joined(seen);
    EXPECT_EQ(0, seen.front()) << Joined(seen);
    EXPECT_EQ(kFrames - 1, seen.back()) << Joined(seen);
    // Each frame stays up half a second: a loaded machine may skip one, not most.
    EXPECT_GE(seen.size(), static_cast<size_t>(kFrames - 1)) << Joined(seen);
}

TEST_P(E2eViewTest, PauseHoldsTheFrameAndStepsSeekAndStopShowWhatTheyShould)
{
    ASSERT_EQ(S_OK, m_control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(PumpUntil([&] { return FrameShown() == 1; }, kColourBoundMs)) << "frame 1 never showed";
    ASSERT_EQ(S_OK, m_control->PausePlay());
    ASSERT_TRUE(Reaches(kPaused));
    const int held = FrameShown();
    ASSERT_TRUE(held == 1 || held == 2) << held;
    const double heldAt = Now();
    Pump(3 * static_cast<DWORD>(kFrameMs)); // longer than the frames after it
    EXPECT_EQ(held, FrameShown()) << "the picture moved while paused";
    EXPECT_EQ(heldAt, Now());
    EXPECT_EQ(kPaused, State());

    ASSERT_EQ(S_OK, m_control->Seek(0.5 * kFrameMs)); // inside frame 0
    EXPECT_TRUE(Shows(0));
    // A paused seek shows the head frame without taking it: the first step
    // shows it once more, the next moves on.
    ASSERT_EQ(S_OK, m_control->NextFrame());
    EXPECT_TRUE(Shows(0));
    EXPECT_EQ(0.0, Now());
    ASSERT_EQ(S_OK, m_control->NextFrame());
    EXPECT_TRUE(Shows(1));
    EXPECT_EQ(kFrameMs, Now());
    ASSERT_EQ(S_OK, m_control->NextFrame());
    EXPECT_TRUE(Shows(2));
    ASSERT_EQ(S_OK, m_control->PrevFrame());
    EXPECT_TRUE(Shows(1));
    EXPECT_EQ(kFrameMs, Now());
    ASSERT_EQ(S_OK, m_control->Seek(3.5 * kFrameMs)); // inside the last frame
    EXPECT_TRUE(Shows(3));
    EXPECT_EQ(kPaused, State());

    ASSERT_EQ(S_OK, m_control->StopPlay());
    EXPECT_EQ(kStopped, State());
    EXPECT_EQ(0.0, Now());
    // Stopped means back at the start: a suspended start shows frame 0.
    ASSERT_EQ(S_OK, m_control->StartPlay(VARIANT_TRUE));
    ASSERT_TRUE(Reaches(kPaused));
    EXPECT_TRUE(Shows(0));
}

INSTANTIATE_TEST_SUITE_P(Modes, E2eViewTest, ::testing::Values(kYuvView, kRgbView, kDirectShowView),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// SendCommandEx(202) with the companion parameter object: the start
// position and whether it starts suspended; the operation named by the call
// or, when its low half is 0, by the "Operation" parameter.
struct StartCase
{
    const char* name;
    ULONGLONG command;
    bool operationParam;
    double position;
    bool suspended;
};

class E2eStartTest : public E2eTest, public ::testing::WithParamInterface<StartCase>
{
protected:
    void SetUp() override { SetUpFor(kYuvView); }
};

TEST_P(E2eStartTest, StartsAtTheAskedPosition)
{
    const StartCase c = GetParam();
    zav::CComPtr<ICmdParamsSetup> setup;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CmdParams, nullptr, CLSCTX_INPROC_SERVER, IID_ICmdParamsSetup,
                                     reinterpret_cast<void**>(&setup)));
    auto set = [&](const wchar_t* name, auto setter, auto value) {
        BSTR bstr = SysAllocString(name);
        const HRESULT hr = (setup.Get()->*setter)(bstr, value);
        SysFreeString(bstr);
        return hr;
    };
    ASSERT_EQ(S_OK, set(L"SetSeekPosition", &ICmdParamsSetup::SetDoubleParam, c.position));
    ASSERT_EQ(S_OK, set(L"StartSuspended", &ICmdParamsSetup::SetBoolParam,
                        c.suspended ? VARIANT_TRUE : VARIANT_FALSE));
    if (c.operationParam)
        ASSERT_EQ(S_OK, set(L"Operation", &ICmdParamsSetup::SetInt64Param, 202ULL));

    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    ASSERT_EQ(S_OK, m_control->SendCommandEx(c.command, setup.Get(), &out));
    EXPECT_EQ(nullptr, out);
    const int first = static_cast<int>(c.position / kFrameMs);

    if (c.suspended) {
        ASSERT_TRUE(Reaches(kPaused));
        EXPECT_TRUE(Shows(first));
        EXPECT_GE(Now(), first * kFrameMs);
        EXPECT_LE(Now(), c.position);
        // The suspended start left its frame queued: the first step shows it
        // again, the second moves on.
        ASSERT_EQ(S_OK, m_control->NextFrame());
        EXPECT_TRUE(Shows(first));
        ASSERT_EQ(S_OK, m_control->NextFrame());
        EXPECT_TRUE(Shows(first + 1));
        return;
    }
    const std::vector<int> seen = FramesUntilEnd();
    EXPECT_EQ(kPaused, State()) << "the clip did not end";
    EXPECT_EQ(0.0, Now());
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << Joined(seen);
    EXPECT_EQ(first, seen.front()) << "frames before the position showed: " << Joined(seen);
    EXPECT_EQ(kFrames - 1, seen.back()) << Joined(seen);
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eStartTest,
                         ::testing::Values(StartCase{"Frame2Suspended", 202, false, 2.2 * kFrameMs, true},
                                           StartCase{"Frame2Playing", 202, false, 2.2 * kFrameMs, false},
                                           StartCase{"ByOperationParam", 0xABCD00000000ULL, true, 1.2 * kFrameMs, true},
                                           StartCase{"InsideFrame0Playing", 202, false, 0.2 * kFrameMs, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
