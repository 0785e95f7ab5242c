/*
 * Tests the control's properties and pass-through calls against recording fakes. They cover the
 * window handle and background colour reaching the view, video and audio format overrides kept and
 * handed out as copies, the transform, media source and player getters, refused null out-pointers,
 * paint and size notifications forwarded only to a valid view, and pictures sent, read back and
 * redrawn. PropertyTest creates a control in SetUp and puts a FakeVideoView into it through
 * ControlTestAccess. Tests read the view's recorded calls through Ops or Calls and the thread's
 * error text through ErrorText. TearDown releases the control and checks that no counted fake view
 * or other fake object outlives it.
 */
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/FakeCmdParams.h"
#include "tests/win/fakes/FakeFormats.h"
#include "tests/win/fakes/FakeSampleSource.h"
#include "tests/win/fakes/FakeVideoSample.h"
#include "tests/win/fakes/FakeVideoView.h"

namespace {

// A non-null value put into out-pointers, so a nullptr result shows that the getter wrote it.
const auto kMarker = reinterpret_cast<IUnknown*>(0xdeadbeefULL);
constexpr ULONGLONG kWindow = 0x1234; // the fake view takes any handle
// The two failure codes the control returns here; the tests pair each one with its error text.
constexpr HRESULT kFormatUnsupported = static_cast<HRESULT>(0x80040305);
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80040308);

// Returns "(none)" when GetErrorInfo gives anything but S_OK. Reading the error object clears it,
// so a second call with no new failure in between also gives "(none)".
std::wstring ErrorText()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return L"(none)";
    BSTR text = nullptr;
    info->GetDescription(&text);
    // A null description is treated as an empty string rather than being dereferenced.
    std::wstring result(text ? text : L"");
    SysFreeString(text);
    info->Release();
    return result;
}

// The operation names of the view's recorded calls, in order, so a whole call sequence can be
// compared at once.
std::vector<std::string> Ops(const FakeVideoView& view)
{
    std::vector<std::string> ops;
    for (const FakeVideoView::Call& call : view.Calls())
        ops.push_back(call.op);
    return ops;
}

// Gives the object's IUnknown identity, so objects can be compared across interfaces. The
// reference is released before returning, so the pointer serves for comparison only and stays
// valid only while the caller holds another reference.
IUnknown* Identity(IUnknown* p)
{
    IUnknown* identity = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    identity->Release();
    return identity;
}

// A control whose view is a recording fake; every fake object is counted
// and gone once the control is.
class PropertyTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_control = Create();
        ASSERT_NE(nullptr, m_control);
        // Views are counted in m_viewsLive, apart from m_live, so teardown can check the views and
        // the other fakes separately.
        m_view = FakeVideoView::Create(m_viewsLive);
        ControlTestAccess::SetView(*Impl(m_control), m_view);
    }
    void TearDown() override
    {
        // The test's own reference to the view goes first, so the control's Release is the last
        // holder and the live counts must reach 0 through it.
        m_view.Reset();
        EXPECT_EQ(0u, m_control->Release());
        EXPECT_EQ(0, m_viewsLive->Alive());
        EXPECT_EQ(0, m_viewsLive->DeletedInUse());
        EXPECT_EQ(0, m_live->Alive());
        ControlTest::TearDown();
    }

    // Gives the control an empty view, so the following calls run as if it had none.
    void DropView() { ControlTestAccess::SetView(*Impl(m_control), {}); }

    // Counts the live fake formats and samples; each test must release its own references so this
    // count is 0 at teardown.
    std::shared_ptr<FakeLiveCount> m_live = std::make_shared<FakeLiveCount>();
    std::shared_ptr<FakeLiveCount> m_viewsLive = std::make_shared<FakeLiveCount>();
    ITarvex5* m_control = nullptr;
    zav::CRefPtr<FakeVideoView> m_view;
};

// --- WindowHandle --------------------------------------------------------

struct WindowCase
{
    // Per row: the view's validity, whether Open succeeds, the expected result and error text, and
    // the exact sequence of view calls.
    const char* name;
    bool valid;
    bool opens;
    HRESULT result;
    const wchar_t* error; // the thread's error text after a failure
    std::vector<std::string> ops;
};

// Lets gtest name each row in its output.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowTest : public PropertyTest, public ::testing::WithParamInterface<WindowCase>
{
};

// The handle is stored even when the view refuses it, so get_WindowHandle returns kWindow in every
// row.
TEST_P(WindowTest, GivesTheViewItsWindowAndOpensIt)
{
    const WindowCase& c = GetParam();
    m_view->SetValid(c.valid);
    m_view->SetOpenResult(c.opens);

    EXPECT_EQ(c.result, m_control->put_WindowHandle(kWindow));
    if (c.error)
        EXPECT_EQ(std::wstring(c.error), ErrorText());
    EXPECT_EQ(c.ops, Ops(*m_view));
    ULONGLONG handle = 0;
    EXPECT_EQ(S_OK, m_control->get_WindowHandle(&handle));
    EXPECT_EQ(kWindow, handle);
}

// An invalid view stops the sequence after IsValid, with the invalid-argument error; a failing
// Open gives the format error instead.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowTest,
    ::testing::Values(
        WindowCase{"Opens", true, true, S_OK, nullptr, {"SetWindowHandle", "SetBackgroundColor", "IsValid", "Open"}},
        WindowCase{"NotAWindow", false, true, kInvalidArgument, L"Invalid argument.",
                   {"SetWindowHandle", "SetBackgroundColor", "IsValid"}},
        WindowCase{"CannotOpen", true, false, kFormatUnsupported, L"Video format unsupported.",
                   {"SetWindowHandle", "SetBackgroundColor", "IsValid", "Open"}}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Handle 0 makes exactly two new calls: Close, keeping the sample, then SetWindowHandle with the
// flag false; no Open follows.
TEST_F(PropertyTest, NoWindowClosesTheViewKeepingItsPicture)
{
    ASSERT_EQ(S_OK, m_control->put_WindowHandle(kWindow));
    const size_t before = m_view->Calls().size();

    EXPECT_EQ(S_OK, m_control->put_WindowHandle(0));
    const std::vector<FakeVideoView::Call> calls = m_view->Calls();
    // ASSERT rather than EXPECT, so the indexing below stays in range.
    ASSERT_EQ(before + 2, calls.size());
    EXPECT_EQ("Close", calls[before].op);
    EXPECT_TRUE(calls[before].flag); // keepSample
    EXPECT_EQ("SetWindowHandle", calls[before + 1].op);
    EXPECT_FALSE(calls[before + 1].flag);
    ULONGLONG handle = kWindow;
    EXPECT_EQ(S_OK, m_control->get_WindowHandle(&handle));
    EXPECT_EQ(0u, handle);
}

// The colour is handed over with the next window, not when it is named.
TEST_F(PropertyTest, BackgroundColourReachesTheViewWithTheNextWindow)
{
    // The BackgroundColor parameter only stores the colour; the view gets it once, with the next
    // put_WindowHandle.
    FakeCmdParams* params = FakeCmdParams::Create({{L"BackgroundColor", DWORD{0x00204080}}});
    EXPECT_EQ(S_OK, m_control->SendCommandEx(0, params, nullptr));
    params->Release();
    EXPECT_EQ(0, m_view->Count("SetBackgroundColor"));

    EXPECT_EQ(S_OK, m_control->put_WindowHandle(kWindow));
    EXPECT_EQ(1, m_view->Count("SetBackgroundColor"));
    EXPECT_EQ(0x00204080u, m_view->Background());
}

// Without a view, both window puts and put_videoFormat fail with the format error, and the handle
// is not stored, so it reads back as 0.
TEST_F(PropertyTest, WithoutAViewWindowAndFormatAreUnsupported)
{
    DropView();
    FakeVideoFormat* format = FakeVideoFormat::WithRate(25.0, m_live);

    EXPECT_EQ(kFormatUnsupported, m_control->put_WindowHandle(kWindow));
    EXPECT_EQ(L"Video format unsupported.", ErrorText());
    EXPECT_EQ(kFormatUnsupported, m_control->put_WindowHandle(0));
    EXPECT_EQ(kFormatUnsupported, m_control->put_videoFormat(format));
    ULONGLONG handle = kWindow;
    EXPECT_EQ(S_OK, m_control->get_WindowHandle(&handle));
    EXPECT_EQ(0u, handle);

    // The override is kept all the same.
    IUnknown* copy = nullptr;
    EXPECT_EQ(S_OK, m_control->get_videoFormat(&copy));
    EXPECT_NE(nullptr, copy);
    if (copy)
        copy->Release();
    // The control keeps its own reference to the override, which it releases at teardown.
    format->Release();
}

// --- Format overrides ----------------------------------------------------

TEST_F(PropertyTest, VideoFormatIsHandedOutAsANewCopyEachTime)
{
    // With no override set, get_videoFormat succeeds and gives nullptr.
    IUnknown* out = kMarker;
    EXPECT_EQ(S_OK, m_control->get_videoFormat(&out));
    EXPECT_EQ(nullptr, out);

    ASSERT_EQ(S_OK, m_control->put_WindowHandle(kWindow));
    FakeVideoFormat* format = FakeVideoFormat::WithRate(25.0, m_live);
    // With a window set, a new override is passed to the view, which is opened again; that is the
    // second Open after put_WindowHandle's.
    EXPECT_EQ(S_OK, m_control->put_videoFormat(format));
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IVideoFormat*>(format)), m_view->LastFormat());
    EXPECT_EQ(2, m_view->Count("Open"));

    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    EXPECT_EQ(S_OK, m_control->get_videoFormat(&first));
    EXPECT_EQ(S_OK, m_control->get_videoFormat(&second));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Each get hands out a fresh copy, different from the override and from every earlier copy.
    EXPECT_NE(Identity(format), Identity(first));
    EXPECT_NE(Identity(first), Identity(second));
    IVideoFormat* asFormat = nullptr;
    EXPECT_EQ(S_OK, first->QueryInterface(IID_IVideoFormat, reinterpret_cast<void**>(&asFormat)));
    asFormat->Release();
    EXPECT_EQ(3, m_live->Alive()); // the override and two copies
    first->Release();
    second->Release();
    // Releasing the copies destroys them; only the override held by the control is left.
    EXPECT_EQ(1, m_live->Alive());
    format->Release();
}

// A null format drops the override; the view is opened again with the
// format it had.
TEST_F(PropertyTest, NullVideoFormatReopensWithTheViewsFormat)
{
    ASSERT_EQ(S_OK, m_control->put_WindowHandle(kWindow));
    FakeVideoFormat* format = FakeVideoFormat::WithRate(25.0, m_live);
    ASSERT_EQ(S_OK, m_control->put_videoFormat(format));
    format->Release();

    // A null format clears the override and opens the view a third time with no format, while the
    // view keeps the one it had.
    EXPECT_EQ(S_OK, m_control->put_videoFormat(nullptr));
    EXPECT_EQ(nullptr, m_view->LastFormat());
    EXPECT_EQ(3, m_view->Count("Open"));
    const zav::CComPtr<IUnknown> kept = m_view->GetVideoFormat(); // the view still has the earlier one
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(Identity(kept), Identity(format));
    IUnknown* out = kMarker;
    EXPECT_EQ(S_OK, m_control->get_videoFormat(&out));
    EXPECT_EQ(nullptr, out);

    // An object that is no video format is not kept either.
    FakeAudioFormat* notVideo = FakeAudioFormat::Create(m_live);
    EXPECT_EQ(S_OK, m_control->put_videoFormat(notVideo));
    EXPECT_EQ(S_OK, m_control->get_videoFormat(&out));
    EXPECT_EQ(nullptr, out);
    // A count of 1 shows that the control kept no reference to the rejected object.
    EXPECT_EQ(1u, notVideo->RefCount());
    notVideo->Release();
}

TEST_F(PropertyTest, AudioFormatIsKeptOnlyAsAnAudioFormatAndCopiedOut)
{
    FakeAudioFormat* format = FakeAudioFormat::Create(m_live);
    format->SetBitsPerSample(24);
    EXPECT_EQ(S_OK, m_control->put_audioFormat(format));
    // Setting the audio override makes no call on the view.
    EXPECT_TRUE(m_view->Calls().empty()); // nothing else happens

    IUnknown* copy = kMarker;
    EXPECT_EQ(S_OK, m_control->get_audioFormat(&copy));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(Identity(format), Identity(copy));
    IAudioFormat* audio = nullptr;
    ASSERT_EQ(S_OK, copy->QueryInterface(IID_IAudioFormat, reinterpret_cast<void**>(&audio)));
    int bits = 0;
    audio->GetBitsPerSample(&bits);
    EXPECT_EQ(24, bits);
    audio->Release();
    copy->Release();

    FakeVideoFormat* notAudio = FakeVideoFormat::WithRate(25.0, m_live);
    // An object that is not an audio format clears the override and releases the one held before.
    EXPECT_EQ(S_OK, m_control->put_audioFormat(notAudio));
    EXPECT_EQ(1u, format->RefCount()); // the old override is let go
    EXPECT_EQ(S_OK, m_control->get_audioFormat(&copy));
    EXPECT_EQ(nullptr, copy);
    notAudio->Release();
    format->Release();
}

// --- Objects handed out --------------------------------------------------

TEST_F(PropertyTest, TransformsAreNewReferencesOrNull)
{
    // The video transform comes from the view; if the fake view has none, the getter must give
    // nullptr and the rest of the test is skipped.
    IUnknown* transform = kMarker;
    EXPECT_EQ(S_OK, m_control->get_videoTransform(&transform));
    if (!m_view->Transform()) {
        EXPECT_EQ(nullptr, transform);
        GTEST_SKIP() << "the video transform component is not registered";
    }
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(Identity(m_view->Transform()), transform);
    transform->Release();

    // Both getters share one signature, so a pointer-to-member loop checks that each gives nullptr
    // with S_OK.
    for (auto get : {&ITarvex5::get_audioTransform, &ITarvex5::get_dataTransform}) {
        IUnknown* none = kMarker;
        EXPECT_EQ(S_OK, (m_control->*get)(&none));
        EXPECT_EQ(nullptr, none);
    }

    DropView();
    transform = kMarker;
    // Without a view there is no video transform either.
    EXPECT_EQ(S_OK, m_control->get_videoTransform(&transform));
    EXPECT_EQ(nullptr, transform);
}

// The source is handed back as its identity pointer; an object that is not a source clears the
// property.
TEST_F(PropertyTest, MediaSourceIsKeptOnlyAsASource)
{
    FakeSampleSource* source = FakeSampleSource::Create();
    EXPECT_EQ(S_OK, m_control->put_mediaSrc(source));
    IUnknown* out = kMarker;
    EXPECT_EQ(S_OK, m_control->get_mediaSrc(&out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(Identity(source), out);
    out->Release();

    FakeAudioFormat* notSource = FakeAudioFormat::Create(m_live);
    EXPECT_EQ(S_OK, m_control->put_mediaSrc(notSource));
    EXPECT_EQ(S_OK, m_control->get_mediaSrc(&out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1u, notSource->RefCount());
    EXPECT_EQ(1u, source->RefCount()); // neither the control nor its queue holds it
    notSource->Release();
    source->Release();
}

// Only ReceiveData's out-pointer and the getters' are written; a null one is
// refused before anything changes.
TEST_F(PropertyTest, NullOutPointersAreRefused)
{
    // Every getter and ReceiveData refuse a null out-pointer with E_POINTER, and the view records
    // no call at all.
    EXPECT_EQ(E_POINTER, m_control->get_WindowHandle(nullptr));
    EXPECT_EQ(E_POINTER, m_control->get_State(nullptr));
    EXPECT_EQ(E_POINTER, m_control->get_CurrentTime(nullptr));
    EXPECT_EQ(E_POINTER, m_control->ReceiveData(nullptr));
    for (auto get : {&ITarvex5::get_videoFormat, &ITarvex5::get_audioFormat, &ITarvex5::get_videoTransform,
                     &ITarvex5::get_audioTransform, &ITarvex5::get_dataTransform, &ITarvex5::get_AudioPlayer,
                     &ITarvex5::get_mediaSrc})
        EXPECT_EQ(E_POINTER, (m_control->*get)(nullptr));
    EXPECT_TRUE(m_view->Calls().empty());
}

// --- Forwarding ----------------------------------------------------------

struct Notification
{
    // A view operation name paired with the no-argument control method that must forward it.
    const char* op;
    HRESULT (STDMETHODCALLTYPE ITarvex5::*call)();
};

void PrintTo(const Notification& c, std::ostream* os) { *os << c.op; }

class ForwardTest : public PropertyTest, public ::testing::WithParamInterface<Notification>
{
};

// A valid view gets IsValid and then the operation; an invalid one gets IsValid only, so the
// operation count stays at 1. Without a view the call still succeeds.
TEST_P(ForwardTest, ReachesOnlyAValidView)
{
    const Notification& n = GetParam();
    EXPECT_EQ(S_OK, (m_control->*n.call)());
    EXPECT_EQ((std::vector<std::string>{"IsValid", n.op}), Ops(*m_view));

    m_view->SetValid(false);
    EXPECT_EQ(S_OK, (m_control->*n.call)());
    EXPECT_EQ(1, m_view->Count(n.op));

    DropView();
    EXPECT_EQ(S_OK, (m_control->*n.call)());
}

INSTANTIATE_TEST_SUITE_P(Notifications, ForwardTest,
                         ::testing::Values(Notification{"OnPaint", &ITarvex5::OnPaint},
                                           Notification{"OnSize", &ITarvex5::OnSize},
                                           Notification{"OnMove", &ITarvex5::OnMove},
                                           Notification{"OnDisplayChange", &ITarvex5::OnDisplayChange}),
                         [](const ::testing::TestParamInfo<Notification>& info) { return std::string(info.param.op); });

TEST_F(PropertyTest, PicturesGoThroughTheView)
{
    ASSERT_EQ(S_OK, m_control->put_WindowHandle(kWindow));
    // Frame index 3 lets the recorded SendData be matched to this sample.
    FakeVideoSample* frame = FakeVideoSample::Create(3, 120.0, 40.0, m_live);

    EXPECT_EQ(S_OK, m_control->SendData(frame));
    const FakeVideoView::Call sent = m_view->Calls().back();
    EXPECT_EQ("SendData", sent.op);
    EXPECT_EQ(3, sent.index);
    EXPECT_TRUE(sent.flag); // shown at once

    IUnknown* current = kMarker;
    // ReceiveData gives the frame last sent, as a new reference.
    EXPECT_EQ(S_OK, m_control->ReceiveData(&current));
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(Identity(frame), Identity(current));
    current->Release();

    EXPECT_EQ(S_OK, m_control->RedrawData());
    const FakeVideoView::Call redraw = m_view->Calls().back();
    EXPECT_EQ("RedrawData", redraw.op);
    EXPECT_FALSE(redraw.flag); // a complete redraw

    // Without a view, SendData and RedrawData still succeed but record nothing, and ReceiveData
    // gives nullptr.
    DropView();
    const size_t calls = m_view->Calls().size();
    EXPECT_EQ(S_OK, m_control->SendData(frame));
    EXPECT_EQ(S_OK, m_control->RedrawData());
    current = kMarker;
    EXPECT_EQ(S_OK, m_control->ReceiveData(&current));
    EXPECT_EQ(nullptr, current);
    EXPECT_EQ(calls, m_view->Calls().size());
    frame->Release();
}

} // namespace
