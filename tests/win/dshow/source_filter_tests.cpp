// The companion source filter on its own and inside Wine's real graph with
// Wine's VMR-7; its allocator.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <vfwmsgs.h>

#include "com/ComObject.h"
#include "companions/SampleAllocator.h"
#include "tests/win/dshow/DshowSupport.h"
#include "tests/win/support/TestSupport.h"
#include "tests/win/support/TestThread.h"
#include "views/Yv12MediaType.h"

namespace {

// Each test gets a new source filter from COM and looks up its output pin by the id "1".
class SourceFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::CoCreateInstance(CLSID_VideoSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&m_filter)),
                  S_OK);
        ASSERT_EQ(m_filter->FindPin(L"1", &m_pin), S_OK);
    }

    // A real graph with a windowless VMR-7 on m_window, both filters added.
    void BuildGraph(zav::CComPtr<IGraphBuilder>& graph, zav::CComPtr<IPin>& rendererPin)
    {
        // The renderer is added first and switched to windowless mode before its pin connects, and
        // before IVMRWindowlessControl is asked for, since a VMR-7 gives that interface only in
        // windowless mode; the source filter is added last and left unconnected.
        ASSERT_EQ(::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph)),
                  S_OK);
        zav::CComPtr<IBaseFilter> vmr;
        ASSERT_EQ(::CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&vmr)),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(vmr, L"Video Mixing Renderer"), S_OK);
        zav::CComPtr<IVMRFilterConfig> config;
        ASSERT_EQ(config.QueryFrom(vmr, IID_IVMRFilterConfig), S_OK);
        config->SetRenderingMode(VMRMode_Windowless);
        zav::CComPtr<IVMRWindowlessControl> windowless;
        ASSERT_EQ(windowless.QueryFrom(vmr, IID_IVMRWindowlessControl), S_OK);
        windowless->SetVideoClippingWindow(m_window.Handle());
        ASSERT_EQ(graph->AddFilter(m_filter, L"Video Filter"), S_OK);
        ASSERT_EQ(vmr->FindPin(L"VMR Input0", &rendererPin), S_OK);
    }

    // An ASSERT inside a helper returns only from the helper, hence the ASSERT_NO_FATAL_FAILURE
    // around each call.
    static void TypeFor(int width, int height, zav::CMediaType& mt)
    {
        zav::CComPtr<IVideoFormat> format;
        format.QueryFrom(MakeFormat(width, height), IID_IVideoFormat);
        ASSERT_TRUE(FillYv12MediaType(format, mt));
    }

    static FILTER_STATE GraphState(IGraphBuilder* graph)
    {
        zav::CComPtr<IMediaControl> control;
        control.QueryFrom(graph, IID_IMediaControl);
        // GetState answers S_OK only once a transition has finished within the 5000 ms, and -1 is
        // no FILTER_STATE value, so a failed call cannot pass for State_Stopped.
        OAFilterState state = -1;
        EXPECT_EQ(control->GetState(5000, &state), S_OK);
        return static_cast<FILTER_STATE>(state);
    }

    ScopedApartment m_apartment;
    TestWindow m_window{40, 40, 160, 120};
    zav::CComPtr<IBaseFilter> m_filter;
    zav::CComPtr<IPin> m_pin;
};

TEST_F(SourceFilterTest, HasOneOutputPinNamedOne)
{
    CLSID clsid{};
    EXPECT_EQ(m_filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_VideoSourceFilter));

    // The bogus pointer checks that a failed FindPin writes null rather than leaving the caller's
    // value in place.
    IPin* other = reinterpret_cast<IPin*>(0xdeadbeef);
    EXPECT_EQ(m_filter->FindPin(L"VMR Input0", &other), VFW_E_NOT_FOUND);
    EXPECT_EQ(other, nullptr);

    LPWSTR id = nullptr;
    ASSERT_EQ(m_pin->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"1");
    ::CoTaskMemFree(id);
    PIN_INFO info{};
    ASSERT_EQ(m_pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(info.achName, L"1");
    EXPECT_EQ(info.pFilter, m_filter.Get());
    // QueryPinInfo adds a reference to the filter, which is released here.
    info.pFilter->Release();

    zav::CComPtr<IEnumPins> pins;
    ASSERT_EQ(m_filter->EnumPins(&pins), S_OK);
    IPin* items[2] = {};
    ULONG fetched = 0;
    // Asking for two pins and getting S_FALSE with one fetched proves that the filter has exactly
    // one pin.
    EXPECT_EQ(pins->Next(2, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(items[0], m_pin.Get());
    items[0]->Release();

    // Not connected: nothing to give, nothing to break.
    IPin* peer = reinterpret_cast<IPin*>(0xdeadbeef);
    EXPECT_EQ(m_pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(m_pin->Disconnect(), S_FALSE);
    zav::CComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(m_pin->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    // No preferred types are offered, so a connection can only use a type that the caller
    // supplies.
    EXPECT_EQ(types->Next(1, &type, nullptr), S_FALSE);
}

TEST_F(SourceFilterTest, ConnectsToTheVmrWithTheViewsTypeOnly)
{
    zav::CComPtr<IGraphBuilder> graph;
    zav::CComPtr<IPin> rendererPin;
    ASSERT_NO_FATAL_FAILURE(BuildGraph(graph, rendererPin));

    zav::CMediaType rgb;
    ASSERT_NO_FATAL_FAILURE(TypeFor(64, 48, rgb));
    rgb.SetSubtype(MEDIASUBTYPE_RGB32);
    // Both a wrong subtype and no type at all are refused: only the YV12 type built by
    // FillYv12MediaType connects.
    EXPECT_EQ(m_pin->Connect(rendererPin, &rgb), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(m_pin->Connect(rendererPin, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);

    zav::CMediaType mt;
    ASSERT_NO_FATAL_FAILURE(TypeFor(64, 48, mt));
    ASSERT_EQ(m_pin->Connect(rendererPin, &mt), S_OK);
    EXPECT_EQ(m_pin->Connect(rendererPin, &mt), VFW_E_ALREADY_CONNECTED);

    // Both ends hold the type as given.
    AM_MEDIA_TYPE seen{};
    // ConnectionMediaType allocates a format block, which FreeMediaTypeFields frees below.
    ASSERT_EQ(rendererPin->ConnectionMediaType(&seen), S_OK);
    EXPECT_TRUE(IsEqualGUID(seen.subtype, MEDIASUBTYPE_YV12));
    ASSERT_EQ(seen.cbFormat, mt.cbFormat);
    EXPECT_EQ(memcmp(seen.pbFormat, mt.pbFormat, mt.cbFormat), 0);
    zav::FreeMediaTypeFields(seen);
    zav::CComPtr<IPin> peer;
    ASSERT_EQ(m_pin->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer.Get(), rendererPin.Get());

    // Disconnecting needs the graph stopped.
    zav::CComPtr<IMediaControl> control;
    control.QueryFrom(graph, IID_IMediaControl);
    // Pause may answer S_FALSE while the renderer is still getting there, hence SUCCEEDED,
    // followed by GraphState to wait the transition out.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(GraphState(graph), State_Paused);
    EXPECT_EQ(m_pin->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control->Stop(), S_OK);
    // IFilterGraph::Disconnect takes down only the pin it is given; the second call answers
    // S_FALSE because that pin is no longer connected.
    EXPECT_EQ(graph->Disconnect(m_pin), S_OK);
    EXPECT_EQ(graph->Disconnect(m_pin), S_FALSE);
}

// The view lets its graph go while paused; the filter then joins the next.
TEST_F(SourceFilterTest, OutlivesItsGraphAndJoinsTheNext)
{
    zav::CMediaType mt;
    ASSERT_NO_FATAL_FAILURE(TypeFor(64, 48, mt));
    {
        zav::CComPtr<IGraphBuilder> graph;
        zav::CComPtr<IPin> rendererPin;
        ASSERT_NO_FATAL_FAILURE(BuildGraph(graph, rendererPin));
        ASSERT_EQ(m_pin->Connect(rendererPin, &mt), S_OK);
        zav::CComPtr<IVideoSourceFilter> source;
        ASSERT_EQ(source.QueryFrom(m_filter, IID_IVideoSourceFilter), S_OK);
        source->DeliverSample(MakeFrame(64, 48, kRed.y, kRed.u, kRed.v));
        zav::CComPtr<IMediaControl> control;
        control.QueryFrom(graph, IID_IMediaControl);
        // The picture was delivered before the pause, so the filter has something to push as the
        // graph pauses.
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        // The renderer finished pausing: it has the picture.
        EXPECT_EQ(GraphState(graph), State_Paused);
    }
    // Leaving the scope dropped the graph while it was paused; the filter, still held by m_filter,
    // now reports no graph and no connection.
    FILTER_INFO info{};
    ASSERT_EQ(m_filter->QueryFilterInfo(&info), S_OK);
    // With no graph, pGraph is null and there is nothing to release.
    EXPECT_EQ(info.pGraph, nullptr);
    IPin* peer = nullptr;
    EXPECT_EQ(m_pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);

    zav::CComPtr<IGraphBuilder> graph;
    zav::CComPtr<IPin> rendererPin;
    ASSERT_NO_FATAL_FAILURE(BuildGraph(graph, rendererPin));
    // Adding the filter to a new graph gives it that graph and the name BuildGraph chose; pGraph
    // carries a reference, which is released below.
    ASSERT_EQ(m_filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Video Filter");
    ASSERT_NE(info.pGraph, nullptr);
    info.pGraph->Release();
    EXPECT_EQ(m_pin->Connect(rendererPin, &mt), S_OK);
}

// --- The allocator ----------------------------------------------------------

class AllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One 1000-byte buffer aligned to 16 with no prefix, so that while it is out any further
        // GetBuffer has to wait.
        ASSERT_EQ(zav::CreateComObject<CSampleAllocator>(nullptr, IID_IMemAllocator,
                                                         reinterpret_cast<void**>(&m_allocator)),
                  S_OK);
        ALLOCATOR_PROPERTIES request{1, 1000, 16, 0}, actual{};
        ASSERT_EQ(m_allocator->SetProperties(&request, &actual), S_OK);
        EXPECT_EQ(actual.cbBuffer, 1000);
    }

    ScopedApartment m_apartment;
    zav::CComPtr<IMemAllocator> m_allocator;
};

TEST_F(AllocatorTest, GetBufferWaitsForAFreeBufferOrTheDecommit)
{
    IMediaSample* sample = nullptr;
    // Before Commit, GetBuffer fails at once instead of waiting.
    EXPECT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(m_allocator->Commit(), S_OK);
    ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(sample->GetSize(), 1000);
    // The data length is checked against the 1000-byte buffer.
    EXPECT_EQ(sample->SetActualDataLength(1001), VFW_E_BUFFER_OVERFLOW);
    ALLOCATOR_PROPERTIES request{2, 1000, 1, 0}, actual{};
    // The properties are fixed while the allocator is committed.
    EXPECT_EQ(m_allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

    IMediaSample* waited = nullptr;
    HRESULT waitedHr = E_FAIL;
    TestThread waiter([&] { waitedHr = m_allocator->GetBuffer(&waited, nullptr, nullptr, 0); });
    // Still blocked after 200 ms, because the only buffer is out.
    EXPECT_FALSE(waiter.Join(200));
    sample->SetActualDataLength(10);
    sample->Release(); // the only buffer comes back, reset
    ASSERT_TRUE(waiter.Join());
    ASSERT_EQ(waitedHr, S_OK);
    // The length of 10 set before the release was cleared, so a reused buffer starts empty.
    EXPECT_EQ(waited->GetActualDataLength(), 0);

    IMediaSample* late = nullptr;
    HRESULT lateHr = E_FAIL;
    TestThread lateWaiter([&] { lateHr = m_allocator->GetBuffer(&late, nullptr, nullptr, 0); });
    EXPECT_FALSE(lateWaiter.Join(200));
    // Decommit wakes the waiting GetBuffer, which then fails with VFW_E_NOT_COMMITTED and a null
    // sample instead of blocking.
    EXPECT_EQ(m_allocator->Decommit(), S_OK);
    ASSERT_TRUE(lateWaiter.Join());
    EXPECT_EQ(lateHr, VFW_E_NOT_COMMITTED);
    EXPECT_EQ(late, nullptr);

    // A sample still out keeps its allocator.
    m_allocator.Release();
    BYTE* still = nullptr;
    // The buffer can still be reached through the sample after the test's allocator reference is
    // gone, and the sample's count drops to zero on its final Release.
    EXPECT_EQ(waited->GetPointer(&still), S_OK);
    EXPECT_EQ(waited->Release(), 0u);
}

} // namespace
