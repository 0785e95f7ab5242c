#include "tests/win/views/EraseHandlerFixture.h"

#include "com/ComObject.h"
#include "tests/win/fakes/FakeCmdParams.h"
#include "tests/win/fakes/FakeVideoSample.h"

namespace {

// The window is wider than the formats: bars left and right of the picture.
constexpr int kWinW = 320;
constexpr int kWinH = 120;
constexpr int kResizedW = 360;
// The bar is sampled at column 8 on the window's middle row, y = 60.
constexpr int kBarX = 8;
constexpr FormatValues kStreamFormat{320, 240};
constexpr FormatValues kOtherFormat{320, 180};
constexpr COLORREF kBackground = RGB(40, 200, 120);
// Painting the marker first lets the test tell a fresh erase to the background apart from colour
// that was already there.
constexpr COLORREF kMarker = RGB(255, 0, 255); // over the window before the row
constexpr int kFrames = 200;
// Long frames: a pass held for a moment never finds its frame late.
constexpr double kFrameMs = 500.0;

} // namespace

std::string EraseHandlerCaseName(const ::testing::TestParamInfo<EraseHandlerCase>& info)
{
    // The case name joins the view name and the row name, so each pair gets its own test name.
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

void EraseHandlerTest::SetUp()
{
    ViewFixture::SetUp();
    if (!View().directDraw) {
        m_graphs = std::make_unique<CQuartzStandIn>(CLSID_FilterGraph, CQuartzStandIn::Stepping::Steps);
        m_renderers = std::make_unique<CQuartzStandIn>(CLSID_VideoMixingRenderer, CQuartzStandIn::Stepping::Quartz);
        ASSERT_TRUE(m_graphs->Registered() && m_renderers->Registered());
    }
    ASSERT_EQ(S_OK, zav::CreateComObject<CTarvex5>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&m_control)));
    m_window = std::make_unique<TestWindow>(100, 100, kWinW, kWinH);
    m_window->SetControl(m_control);
    ASSERT_EQ(S_OK, m_control->SetViewMode(View().mode));
    zav::CComPtr<ICmdParams> params;
    params.Attach(FakeCmdParams::Create({{L"BackgroundColor", DWORD{kBackground}}}, Live()));
    ASSERT_EQ(S_OK, m_control->SendCommandEx(0, params, nullptr));
    ASSERT_EQ(S_OK, m_control->put_WindowHandle(reinterpret_cast<ULONGLONG>(m_window->Handle())));

    m_source = FakeSampleSource::Create(Live());
    m_source->SetVideo(kFrames, 0.0, kFrameMs);
    zav::CComPtr<IVideoFormat> streamFormat;
    streamFormat.Attach(FakeVideoFormat::Create(kStreamFormat, Live()));
    m_source->SetFormats(streamFormat, nullptr);
    ASSERT_EQ(S_OK, m_control->put_mediaSrc(m_source));
    m_otherFormat.Attach(FakeVideoFormat::Create(kOtherFormat, Live()));
    // Rows that start stopped make no StartPlay call, and VARIANT_TRUE starts playback paused.
    if (Row().start != RowStart::Stopped)
        ASSERT_EQ(S_OK, m_control->StartPlay(Row().start == RowStart::Paused ? VARIANT_TRUE : VARIANT_FALSE));
}

void EraseHandlerTest::TearDown()
{
    // Setting m_go first lets a hold that is still waiting return, so resetting m_other can join
    // the other thread before the control is released.
    m_go.Set(); // a hold left behind waits no more
    m_other.reset();
    if (m_control) {
        m_control->StopPlay();
        m_window->SetControl(nullptr);
        // Release returning 0 shows that nothing else still holds the control.
        EXPECT_EQ(0u, m_control->Release()) << "the control is still referenced";
        m_control = nullptr;
    }
    m_otherFormat.Release();
    if (m_source) {
        // A count of 1 is the fixture's own reference.
        EXPECT_EQ(1u, m_source->RefCount()) << "the source is still referenced";
        m_source->Release();
    }
    if (m_graphs) {
        EXPECT_EQ(0, m_graphs->Alive()) << "a filter graph is still referenced";
        EXPECT_EQ(0, m_renderers->Alive()) << "a renderer is still referenced";
    }
    ViewFixture::TearDown();
}

PlayState EraseHandlerTest::State() const
{
    long state = -1;
    EXPECT_EQ(S_OK, m_control->get_State(&state));
    return static_cast<PlayState>(state);
}

uint32_t EraseHandlerTest::Bar() const { return At(kBarX, kWinH / 2); }

void EraseHandlerTest::FillWindow(COLORREF colour)
{
    const HWND hwnd = m_window->Handle();
    RECT client = {};
    GetClientRect(hwnd, &client);
    const HBRUSH brush = CreateSolidBrush(colour);
    const HDC dc = GetDC(hwnd);
    FillRect(dc, &client, brush);
    ReleaseDC(hwnd, dc);
    DeleteObject(brush);
}

std::function<void()> EraseHandlerTest::HoldHere()
{
    return [this] {
        m_reached.Set();
        // The wait is bounded by kTestBoundMs, so a hold whose m_go is never set still returns.
        WaitForSingleObject(m_go.Get(), kTestBoundMs);
    };
}

void EraseHandlerTest::Arm(HeldAt held)
{
    switch (held) {
    case HeldAt::FrameStartTime: m_source->HookNext("GetStartTime", HoldHere()); return;
    case HeldAt::SourceSeek: m_source->HookNext("SeekVideo", HoldHere()); return;
    case HeldAt::HasVideoStream: m_source->HookNext("HasVideoStream", HoldHere()); return;
    case HeldAt::FormatQuery: m_otherFormat->HookNextQuery(HoldHere()); return;
    case HeldAt::MainLock:
    // Both lock cases hold the last transform on its next frame. They differ only in which lock
    // Reached looks for.
    case HeldAt::PictureLock: m_components->LastTransform()->m_onNextFrame = HoldHere(); return;
    case HeldAt::PassPresent: return; // held before the paint
    }
}

bool EraseHandlerTest::Reached(HeldAt held)
{
    CTarvex5& control = *static_cast<CTarvex5*>(m_control);
    const auto mainLock = [&] { return ControlTestAccess::MainLockHeldElsewhere(control); };
    switch (held) {
    case HeldAt::MainLock: return Eventually(mainLock);
    case HeldAt::PictureLock: return Eventually([&] { return ControlTestAccess::PictureLockHeldElsewhere(control); });
    // With no other call there is nothing to wait for. Otherwise the pass must be seen holding the
    // main lock.
    case HeldAt::PassPresent: return !m_other || Eventually(mainLock);
    // The hooked cases count as reached once the hook sets m_reached.
    default: return WaitForSingleObject(m_reached.Get(), kTestBoundMs) == WAIT_OBJECT_0;
    }
}

HRESULT EraseHandlerTest::MakeOtherCall(OtherCall other)
{
    switch (other) {
    case OtherCall::NextFrame: return m_control->NextFrame();
    case OtherCall::SendData: {
        zav::CComPtr<IVideoSample> frame;
        frame.Attach(FakeVideoSample::Create(0, 0.0, kFrameMs, Live()));
        return m_control->SendData(frame);
    }
    case OtherCall::PausedSeek: return m_control->Seek(400.0);
    case OtherCall::FreshStart: return m_control->StartPlay(VARIANT_FALSE);
    case OtherCall::PutVideoFormat: return m_control->put_videoFormat(m_otherFormat);
    case OtherCall::PlayingSeek: return m_control->Seek(2000.0);
    case OtherCall::None: break;
    }
    // None, which the test body never passes here, and any unlisted value fall through to
    // E_UNEXPECTED.
    return E_UNEXPECTED;
}

HRESULT EraseHandlerTest::MakeHandlerCall(HandlerCall handler)
{
    switch (handler) {
    case HandlerCall::GetWindowHandle: {
        ULONGLONG handle = 0;
        const HRESULT hr = m_control->get_WindowHandle(&handle);
        // The handle read back must be the one set in SetUp.
        EXPECT_EQ(reinterpret_cast<ULONGLONG>(m_window->Handle()), handle);
        return hr;
    }
    case HandlerCall::RedrawData: return m_control->RedrawData();
    case HandlerCall::StopPlay: return m_control->StopPlay();
    case HandlerCall::PausePlay: return m_control->PausePlay();
    }
    return E_UNEXPECTED;
}

TEST_P(EraseHandlerTest, TheHandlersCallAndTheOtherThreadsCallReturn)
{
    const EraseHandlerRow& row = Row();
    const HWND hwnd = m_window->Handle();
    if (row.held == HeldAt::PassPresent) {
        // For PassPresent, the frame-start hook is armed before the erase, and the test waits
        // until the playback pass reaches it.
        m_source->HookNext("GetStartTime", HoldHere());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_reached.Get(), kTestBoundMs)) << "the pass showed no frame";
    }
    if (View().directDraw) {
        FillWindow(kMarker);
        // Waiting until the marker shows at the bar point means the later background check can
        // only pass after a new erase.
        ASSERT_TRUE(PumpUntil([&] { return ColorNear(Bar(), RgbOf(kMarker)); }, 3000));
    }

    // With no other call, otherResult starts as S_OK, so the final check needs nothing from it.
    HRESULT otherResult = row.other == OtherCall::None ? S_OK : E_FAIL;
    HRESULT handlerResult = E_FAIL;
    bool handled = false;
    // Inside the handler the order matters: arm the hold, start the other call, confirm it is
    // held, release it, and only then make the handler's own call.
    m_window->OnNextErase([&] {
        Arm(row.held);
        if (row.other != OtherCall::None)
            m_other.emplace([&] { otherResult = MakeOtherCall(row.other); });
        EXPECT_TRUE(Reached(row.held)) << "the other call was not held";
        m_go.Set();
        handlerResult = MakeHandlerCall(row.handler);
        handled = true;
    });
    {
        // A deadlock cannot be freed from outside: the watchdog ends the
        // program.
        Watchdog watchdog(std::string(row.name) + " in the " + View().name + " view");
        InvalidateRect(hwnd, nullptr, TRUE);
        if (row.trigger == Trigger::Paint)
            UpdateWindow(hwnd);
        else // without SWP_DEFERERASE, Wine's SetWindowPos sends the erase itself, not OnSize
            SetWindowPos(hwnd, nullptr, 0, 0, kResizedW, kWinH, SWP_NOMOVE | SWP_NOZORDER | SWP_DEFERERASE);
        // Joining inside the watchdog's scope puts a hang of the other thread under the same
        // bound.
        if (m_other)
            EXPECT_TRUE(m_other->Join());
    }
    ASSERT_TRUE(handled) << "the handler did not run";
    EXPECT_EQ(S_OK, handlerResult);
    EXPECT_EQ(S_OK, otherResult);
    EXPECT_EQ(row.after, State());
    if (View().directDraw) {
        // Its result is not checked, since the next line reports the colour.
        PumpUntil([&] { return ColorNear(Bar(), RgbOf(kBackground)); }, 3000);
        EXPECT_TRUE(ColorNear(Bar(), RgbOf(kBackground))) << "a bar";
    }
}
