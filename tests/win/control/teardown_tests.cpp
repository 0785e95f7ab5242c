#include <string>

#include "com/ComPtr.h"
#include "companions/Quenda5.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "tests/win/fakes/RecordingSink.h"

namespace {

// The release's bound for each worker; a release that waits on a host's
// code or on its own thread takes at least this long.
constexpr ULONGLONG kWorkerBoundMs = 5000;

struct SelfReleaseCase
{
    const char* name;
    DISPID event;
    bool posted; // the timer fires by itself; the others are posted
};

class ControlSelfReleaseTest : public ControlTest, public ::testing::WithParamInterface<SelfReleaseCase>
{
};

// A host's sink that owns the control's last reference drops it inside an
// event: the release runs on the event or timer thread, which must not wait
// for itself, and the object goes once that thread has returned.
TEST_P(ControlSelfReleaseTest, LastReleaseInsideAnEventDoesNotWaitForItsOwnThread)
{
    const SelfReleaseCase& c = GetParam();
    RecordingSink sink{DIID__ITarvex5Events};
    {
        ITarvex5* control = Create();
        ASSERT_NE(nullptr, control);
        zav::CComPtr<IConnectionPoint> cp;
        ASSERT_EQ(S_OK, Impl(control)->FindConnectionPoint(DIID__ITarvex5Events, &cp));
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, cp->Advise(&sink, &cookie));
        // From here on the sink's reference is the only one.
        CTarvex5* impl = Impl(control);
        cp.Release();
        sink.DropInside(c.event, control);
        if (c.posted)
            impl->PostEvent(c.event);
    }
    ASSERT_TRUE(sink.WaitDropped(kTestBoundMs));
    EXPECT_LT(sink.DropMs(), kWorkerBoundMs / 2);
    EXPECT_TRUE(Eventually([&] { return TestModule().GetLockCount() == 0 && sink.Refs() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Events, ControlSelfReleaseTest,
                         ::testing::Values(SelfReleaseCase{"OnTimer", kDispOnTimer, false},
                                           SelfReleaseCase{"OnChangeState", kDispOnChangeState, true},
                                           SelfReleaseCase{"OnEndPlay", kDispOnEndPlay, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A host's sink on the player, called on the player's thread, that forwards
// the event to the host's window with SendMessage.
class ForwardingSink final : public FakeEventSink
{
public:
    explicit ForwardingSink(HWND window) : FakeEventSink(DIID__IQuenda5Events), m_window(window), m_entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~ForwardingSink() { CloseHandle(m_entered); }

    bool WaitEntered() { return WaitForSingleObject(m_entered, kTestBoundMs) == WAIT_OBJECT_0; }
    bool Returned() const { return m_returned != 0; }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (id != kDispOnStarted || m_entered == nullptr)
            return S_OK;
        SetEvent(m_entered);
        // A time-out only so that a broken build fails instead of hanging.
        DWORD_PTR result = 0;
        SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_BLOCK, 4 * kWorkerBoundMs, &result);
        InterlockedExchange(&m_returned, 1);
        return S_OK;
    }

private:
    HWND m_window;
    HANDLE m_entered;
    volatile LONG m_returned = 0;
};

// The host releases the control while the player's thread is in the host's
// sink, waiting for this very thread to take a sent message: the release
// must not wait for that delivery (this thread dispatches nothing while it
// waits).
TEST_F(ControlTest, ReleaseDoesNotWaitForAHostSinkBlockedOnThePlayer)
{
    ClassRegistration registration(CLSID_Quenda5, [](REFIID riid, void** ppv) {
        return zav::CreateComObject<CQuenda5>(nullptr, riid, ppv);
    });
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ForwardingSink sink(window);

    ITarvex5* control = Create();
    ASSERT_NE(nullptr, control);
    zav::CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, control->get_AudioPlayer(&unknown));
    zav::CComPtr<IQuenda5> player;
    ASSERT_EQ(S_OK, player.QueryFrom(unknown, IID_IQuenda5));
    unknown.Release();
    zav::CComPtr<IConnectionPointContainer> container;
    zav::CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container.QueryFrom(player, IID_IConnectionPointContainer));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IQuenda5Events, &point));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));

    ASSERT_EQ(S_OK, player->Start());
    ASSERT_TRUE(sink.WaitEntered());
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0u, control->Release());
    EXPECT_LT(GetTickCount64() - start, kWorkerBoundMs);
    EXPECT_FALSE(sink.Returned()) << "the sink returned before the release: the test proved nothing";

    EXPECT_TRUE(PumpUntil([&] { return sink.Returned(); }));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    point.Release();
    container.Release();
    player->Stop();
    player.Release();
    DestroyWindow(window);
    EXPECT_EQ(0, sink.Refs());
    EXPECT_TRUE(Eventually([] { return TestModule().GetLockCount() == 0; }));
}

} // namespace
