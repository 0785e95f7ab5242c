// The DirectShow view. Wine's graph cannot step, so the working path runs
// with a stand-in graph (QuartzStandIn.h) around Wine's real one; Wine's
// VMR-7 is always the real one, counted through a stand-in that only
// aggregates it.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "tests/win/dshow/DshowSupport.h"
#include "tests/win/dshow/QuartzStandIn.h"
#include "tests/win/support/ImportPatch.h"
#include "views/VMRVideo.h"

namespace {

using Stepping = CQuartzStandIn::Stepping;

constexpr int kMaxColourDiff = 64;

#define EXPECT_COLOUR(window, x, y, expected) \
    EXPECT_TRUE(WindowColourBecomes((window), (x), (y), (expected), kMaxColourDiff))

class VmrViewTest : public ::testing::Test
{
protected:
    void UseStandIns(Stepping stepping)
    {
        m_graphs = std::make_unique<CQuartzStandIn>(CLSID_FilterGraph, stepping);
        m_renderers = std::make_unique<CQuartzStandIn>(CLSID_VideoMixingRenderer, Stepping::Quartz);
        ASSERT_TRUE(m_graphs->Registered() && m_renderers->Registered());
    }

    ~VmrViewTest() override { ReleaseView(); }

    // The window forwards nothing to a view that has gone.
    void ReleaseView()
    {
        m_window.SetView(nullptr);
        m_view.Reset();
    }

    CVMRVideo* NewView(int width, int height)
    {
        ReleaseView();
        m_view = zav::CRefPtr<CVMRVideo>(new CVMRVideo());
        m_window.SetView(m_view.Get());
        m_view->SetWindowHandle(m_window.Handle());
        m_view->SetVideoFormat(MakeFormat(width, height));
        return m_view.Get();
    }

    void SendColour(int width, int height, const YuvColour& colour, bool present)
    {
        EXPECT_TRUE(m_view->SendData(MakeFrame(width, height, colour.y, colour.u, colour.v), present));
    }

    // A 160 x 120 view open through the stepping stand-in, showing colour.
    void OpenShowing(const YuvColour& colour)
    {
        ASSERT_NO_FATAL_FAILURE(UseStandIns(Stepping::Steps));
        ASSERT_TRUE(NewView(160, 120)->Open());
        SendColour(160, 120, colour, true);
    }

    bool HasCurrentSample()
    {
        zav::CComPtr<IUnknown> sample;
        EXPECT_EQ(m_view->ReceiveData(&sample), 1);
        return sample != nullptr;
    }

    // The newest VMR's input pin and the graph it is in.
    void RendererPinAndGraph(zav::CComPtr<IPin>& pin, zav::CComPtr<IFilterGraph>& graph)
    {
        zav::CComPtr<IUnknown> vmrUnknown;
        vmrUnknown.Attach(m_renderers->Newest());
        zav::CComPtr<IBaseFilter> vmr;
        ASSERT_EQ(vmr.QueryFrom(vmrUnknown, IID_IBaseFilter), S_OK);
        ASSERT_EQ(vmr->FindPin(L"VMR Input0", &pin), S_OK);
        FILTER_INFO info{};
        ASSERT_EQ(vmr->QueryFilterInfo(&info), S_OK);
        graph.Attach(info.pGraph);
        ASSERT_TRUE(graph);
    }

    void ExpectGraphObjectsReleased()
    {
        EXPECT_EQ(m_graphs->Alive(), 0);
        EXPECT_EQ(m_renderers->Alive(), 0);
    }

    // Declared first, so that the view goes before the stand-ins and the window.
    ScopedApartment m_apartment;
    TestWindow m_window{100, 100, 320, 240};
    std::unique_ptr<CQuartzStandIn> m_graphs;
    std::unique_ptr<CQuartzStandIn> m_renderers;
    zav::CRefPtr<CVMRVideo> m_view;
};

// Wine's own graph answers the stepper with E_NOTIMPL; a stand-in that
// cannot step or fails counts the same: the build fails and lets go of all.
TEST_F(VmrViewTest, OpenFailsWhenTheGraphCannotStepAndReleasesEveryGraphObject)
{
    for (Stepping stepping : {Stepping::Quartz, Stepping::CannotStep, Stepping::StepFails}) {
        SCOPED_TRACE(static_cast<int>(stepping));
        ASSERT_NO_FATAL_FAILURE(UseStandIns(stepping));
        CVMRVideo* view = NewView(160, 120);
        ASSERT_TRUE(view->IsValid());
        EXPECT_FALSE(view->Open());
        EXPECT_EQ(m_graphs->Created(), 1);
        EXPECT_EQ(m_renderers->Created(), 1);
        ExpectGraphObjectsReleased();
        EXPECT_FALSE(view->SendData(MakeFrame(160, 120, kRed.y, kRed.u, kRed.v), true));
        EXPECT_FALSE(view->RedrawData(false));
        EXPECT_FALSE(HasCurrentSample());
        ReleaseView();
        m_renderers.reset();
        m_graphs.reset();
    }
}

TEST_F(VmrViewTest, ShowsAPictureWhenSteppedAndTheLastOneOnRedraw)
{
    ASSERT_NO_FATAL_FAILURE(UseStandIns(Stepping::Steps));
    CVMRVideo* view = NewView(160, 120);
    ASSERT_TRUE(view->Open());
    EXPECT_EQ(m_graphs->Steps(), 0);

    SendColour(160, 120, kRed, true);
    EXPECT_EQ(m_graphs->Steps(), 1);
    EXPECT_TRUE(HasCurrentSample());
    EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());
    EXPECT_COLOUR(m_window, 10, 10, kRed.Rgb());
    EXPECT_COLOUR(m_window, 310, 230, kRed.Rgb());

    // Delivered, not shown...
    SendColour(160, 120, kBlue, false);
    EXPECT_EQ(m_graphs->Steps(), 1);
    EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());
    // ... until the next step.
    EXPECT_TRUE(view->RedrawData(true));
    EXPECT_EQ(m_graphs->Steps(), 2);
    EXPECT_COLOUR(m_window, 160, 120, kBlue.Rgb());
    // A step with no new picture shows the same again.
    EXPECT_TRUE(view->RedrawData(false));
    EXPECT_COLOUR(m_window, 160, 120, kBlue.Rgb());

    // A null picture is delivered and stepped as well.
    EXPECT_TRUE(view->SendData(nullptr, true));
    EXPECT_EQ(m_graphs->Steps(), 4);
    EXPECT_FALSE(HasCurrentSample());
}

TEST_F(VmrViewTest, ANewFormatReconnectsTheSameGraphAndShowsTheNewSize)
{
    ASSERT_NO_FATAL_FAILURE(OpenShowing(kRed));
    CVMRVideo* view = m_view.Get();
    EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());

    view->SetVideoFormat(MakeFormat(200, 150));
    ASSERT_TRUE(view->Open());
    EXPECT_EQ(m_graphs->Created(), 1);
    zav::CComPtr<IPin> rendererPin;
    zav::CComPtr<IFilterGraph> graph;
    ASSERT_NO_FATAL_FAILURE(RendererPinAndGraph(rendererPin, graph));
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(rendererPin->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader.biWidth, 200);
    zav::FreeMediaTypeFields(mt);

    // The transform was told the new size: the picture fits the new type.
    SendColour(200, 150, kGreen, true);
    EXPECT_COLOUR(m_window, 160, 120, kGreen.Rgb());
    EXPECT_COLOUR(m_window, 310, 230, kGreen.Rgb());
}

TEST_F(VmrViewTest, OpenWithTheSameFormatLeavesTheGraphAndDropsTheSample)
{
    ASSERT_NO_FATAL_FAILURE(UseStandIns(Stepping::Steps));
    CVMRVideo* view = NewView(160, 120);
    ASSERT_TRUE(view->Open());
    for (int round = 0; round < 2; ++round) {
        SendColour(160, 120, kRed, true);
        EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());
        ASSERT_TRUE(HasCurrentSample());
        const long steps = m_graphs->Steps();
        EXPECT_TRUE(view->Open());
        EXPECT_FALSE(HasCurrentSample());
        EXPECT_EQ(m_graphs->Steps(), steps);
        EXPECT_EQ(m_graphs->Created(), 1);
        // Not stopped: the renderer still holds the paused picture.
        zav::CComPtr<IPin> rendererPin;
        zav::CComPtr<IFilterGraph> graph;
        ASSERT_NO_FATAL_FAILURE(RendererPinAndGraph(rendererPin, graph));
        zav::CComPtr<IMediaControl> control;
        ASSERT_EQ(control.QueryFrom(graph, IID_IMediaControl), S_OK);
        OAFilterState state = -1;
        EXPECT_EQ(control->GetState(1000, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
    }
    EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());
}

TEST_F(VmrViewTest, AResizeMovesThePictureWithTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenShowing(kRed));
    CVMRVideo* view = m_view.Get();
    EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());

    ::SetWindowPos(m_window.Handle(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    view->OnSize();
    EXPECT_TRUE(view->RedrawData(false));
    EXPECT_COLOUR(m_window, 390, 290, kRed.Rgb());
    EXPECT_COLOUR(m_window, 200, 150, kRed.Rgb());

    ::SetWindowPos(m_window.Handle(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    view->OnMove();
    EXPECT_TRUE(view->RedrawData(false));
    EXPECT_COLOUR(m_window, 390, 290, kRed.Rgb());
}

// Wine's renderer shows the effect of few of these calls (README): the
// stand-in renderer's windowless control records what reaches it. The host
// window forwards its messages to the view, as a host does. Calls of names
// a step does not expect are not judged: showing the window in the build
// may paint.
TEST_F(VmrViewTest, TheBuildAndTheWindowsNotificationsReachTheWindowlessControl)
{
    ASSERT_NO_FATAL_FAILURE(UseStandIns(Stepping::Steps));
    CVMRVideo* view = NewView(160, 120);
    const HWND hwnd = m_window.Handle();
    WindowlessCall clipping{"SetVideoClippingWindow"};
    clipping.window = hwnd;
    WindowlessCall border{"SetBorderColor"};
    border.colour = RGB(0, 0, 0);
    WindowlessCall repaint{"RepaintVideo"};
    repaint.window = hwnd;
    repaint.dcWindow = hwnd;
    const auto position = [](LONG width, LONG height) {
        WindowlessCall call{"SetVideoPosition"};
        call.dest = {0, 0, width, height};
        return call;
    };
    const UINT quiet = SWP_NOZORDER | SWP_NOACTIVATE;
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::vector<WindowlessCall> expected;
    } steps[] = {
        {"build", [&] { EXPECT_TRUE(view->Open()); }, {clipping, border, position(320, 240)}},
        {"paint", [&] { ::InvalidateRect(hwnd, nullptr, FALSE), ::UpdateWindow(hwnd); }, {repaint}},
        {"display change",
         [&] { ::SendMessageW(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024)); },
         {{"DisplayModeChanged"}}},
        {"move", [&] { ::SetWindowPos(hwnd, nullptr, 140, 130, 0, 0, SWP_NOSIZE | quiet); }, {position(320, 240)}},
        {"resize", [&] { ::SetWindowPos(hwnd, nullptr, 0, 0, 400, 300, SWP_NOMOVE | quiet); }, {position(400, 300)}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::vector<WindowlessCall> seen = m_renderers->TakeWindowlessCalls();
        std::erase_if(seen, [&](const WindowlessCall& call) {
            return std::none_of(step.expected.begin(), step.expected.end(),
                                [&](const WindowlessCall& e) { return e.name == call.name; });
        });
        EXPECT_EQ(seen, step.expected);
    }
    ReleaseView();
    ExpectGraphObjectsReleased();
}

// Somebody else took the connection down: the pin's disconnect answers
// S_FALSE, the reconnect fails and the view stays built without a stepper.
TEST_F(VmrViewTest, AReconnectWhosePinWasNotConnectedLeavesTheViewWithoutAStepper)
{
    ASSERT_NO_FATAL_FAILURE(OpenShowing(kRed));
    CVMRVideo* view = m_view.Get();
    {
        zav::CComPtr<IPin> rendererPin;
        zav::CComPtr<IFilterGraph> graph;
        ASSERT_NO_FATAL_FAILURE(RendererPinAndGraph(rendererPin, graph));
        zav::CComPtr<IMediaControl> control;
        ASSERT_EQ(control.QueryFrom(graph, IID_IMediaControl), S_OK);
        ASSERT_EQ(control->Stop(), S_OK);
        zav::CComPtr<IBaseFilter> source;
        ASSERT_EQ(graph->FindFilterByName(L"Video Filter", &source), S_OK);
        zav::CComPtr<IPin> sourcePin;
        ASSERT_EQ(source->FindPin(L"1", &sourcePin), S_OK);
        ASSERT_EQ(graph->Disconnect(sourcePin), S_OK);
        ASSERT_EQ(graph->Disconnect(rendererPin), S_OK);
    }

    view->SetVideoFormat(MakeFormat(200, 150));
    EXPECT_FALSE(view->Open());
    EXPECT_FALSE(view->SendData(MakeFrame(200, 150, kBlue.y, kBlue.u, kBlue.v), true));
    EXPECT_FALSE(view->RedrawData(false));
    view->OnPaint();
    EXPECT_EQ(m_graphs->Alive(), 1);
    // Every further Open tries again and fails the same way.
    EXPECT_FALSE(view->Open());

    EXPECT_TRUE(view->Close(FALSE));
    ExpectGraphObjectsReleased();
}

// The source filter outlives each graph: Close lets the paused graph go,
// and the next Open builds a new one around the same filter.
TEST_F(VmrViewTest, CloseAndDeletionReleaseEveryGraphObject)
{
    ASSERT_NO_FATAL_FAILURE(OpenShowing(kBlue));
    CVMRVideo* view = m_view.Get();
    EXPECT_TRUE(view->Close(TRUE));
    ExpectGraphObjectsReleased();
    EXPECT_TRUE(HasCurrentSample());
    EXPECT_FALSE(view->SendData(nullptr, true));
    EXPECT_TRUE(HasCurrentSample());

    ASSERT_TRUE(view->Open());
    EXPECT_EQ(m_graphs->Created(), 2);
    SendColour(160, 120, kRed, true);
    EXPECT_COLOUR(m_window, 160, 120, kRed.Rgb());
    EXPECT_TRUE(view->Close(FALSE));
    EXPECT_FALSE(HasCurrentSample());

    ASSERT_TRUE(view->Open());
    SendColour(160, 120, kRed, true);
    ReleaseView();
    ExpectGraphObjectsReleased();
}

TEST_F(VmrViewTest, AWindowDestroyedWhileBuiltFailsLaterCallsQuietly)
{
    ASSERT_NO_FATAL_FAILURE(OpenShowing(kRed));
    CVMRVideo* view = m_view.Get();
    ::DestroyWindow(m_window.Handle());
    EXPECT_FALSE(view->IsValid());
    EXPECT_FALSE(view->SendData(MakeFrame(160, 120, kBlue.y, kBlue.u, kBlue.v), true));
    EXPECT_FALSE(view->RedrawData(false));
    view->OnPaint();
    view->OnSize();
    view->OnMove();
    view->OnDisplayChange();
    EXPECT_TRUE(view->Close(FALSE));
    EXPECT_FALSE(view->Open());
    ExpectGraphObjectsReleased();
}

TEST_F(VmrViewTest, WithoutAGraphPaintFillsTheBackground)
{
    CVMRVideo* view = NewView(160, 120);
    view->SetBackgroundColor(RGB(0, 200, 0));
    ::InvalidateRect(m_window.Handle(), nullptr, FALSE);
    view->OnPaint();
    EXPECT_COLOUR(m_window, 160, 120, RgbOf(RGB(0, 200, 0)));
}

// --- A source filter that is not quite there ----------------------------------

// What the patched CoCreateInstance hands out for the source filter: a
// counted object, with a chosen result, that may or may not be a filter.
class CFakeSource : public IVideoSourceFilter
{
public:
    explicit CFakeSource(bool isSource) : m_bIsSource(isSource) {}
    LONG Refs() const { return m_refs; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !(IsEqualIID(riid, IID_IVideoSourceFilter) && m_bIsSource))
            return E_NOINTERFACE;
        *ppv = static_cast<IVideoSourceFilter*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(::InterlockedDecrement(&m_refs)); }
    STDMETHODIMP DeliverSample(IUnknown*) override { return S_OK; }

private:
    const bool m_bIsSource;
    volatile LONG m_refs = 0;
};

CFakeSource* g_pFakeSource = nullptr;
HRESULT g_fakeSourceResult = S_OK;
decltype(&::CoCreateInstance) g_pCoCreateInstance = nullptr;

HRESULT WINAPI CoCreateFakeSource(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!IsEqualCLSID(clsid, CLSID_VideoSourceFilter))
        return g_pCoCreateInstance(clsid, outer, context, riid, ppv);
    const HRESULT hr = g_pFakeSource->QueryInterface(riid, ppv);
    return SUCCEEDED(hr) ? g_fakeSourceResult : hr;
}

// Under Wine a class factory's own result does not reach the caller of
// CoCreateInstance, so the call itself is replaced.
TEST_F(VmrViewTest, ASourceFilterNotMadeWithExactlySOkLeavesTheViewUnusable)
{
    ImportPatch patch("ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(&CoCreateFakeSource));
    ASSERT_TRUE(patch.Found());
    g_pCoCreateInstance = reinterpret_cast<decltype(&::CoCreateInstance)>(patch.Original());
    const struct
    {
        HRESULT result;
        bool isSource;
    } cases[] = {{S_FALSE, true}, {S_OK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        CFakeSource fake(c.isSource);
        g_pFakeSource = &fake;
        g_fakeSourceResult = c.result;
        CVMRVideo* view = NewView(160, 120);
        EXPECT_EQ(fake.Refs(), 0);
        EXPECT_FALSE(view->IsValid());
        EXPECT_FALSE(view->Open());
        EXPECT_FALSE(view->RedrawData(false));
        ReleaseView();
        g_pFakeSource = nullptr;
    }
}

} // namespace
