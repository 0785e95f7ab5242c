/*
 * Tests the control's connection point for its event interface: Advise and Unadvise with their
 * cookies, the order EnumConnections lists, and delivery of posted events and the periodic timer
 * event on threads other than the test's. The tests also cover sinks that advise or unadvise from
 * inside a firing, and a release while a sink is blocked. SetUp creates the control and finds the
 * connection point; TearDown releases both and expects the control's count to reach zero. Delivery
 * is asynchronous, so tests wait with Eventually. Timer events can arrive at any moment, so event
 * lists are compared without kDispOnTimer.
 */
#include <vector>

#include "resources/InterfaceCodes.h"
#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/RecordingSink.h"

namespace {

class ControlEventsTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        control = Create();
        ASSERT_NE(nullptr, control);
        // Held for the whole test and released in TearDown, before the control.
        ASSERT_EQ(S_OK, Impl(control)->FindConnectionPoint(DIID__ITarvex5Events, &cp));
    }
    void TearDown() override
    {
        if (cp)
            cp->Release();
        // Zero means no sink, thread or connection point still holds the control.
        if (control)
            EXPECT_EQ(0u, control->Release());
        ControlTest::TearDown();
    }
    DWORD Advise(RecordingSink& sink)
    {
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, cp->Advise(&sink, &cookie));
        return cookie;
    }
    // `first` advises `second` inside a firing: `second` gets the next
    // event only.
    void ExpectSecondAdvisedInsideAFiringGetsOnlyTheNext()
    {
        DWORD secondCookie = 0;
        // The cookie check makes only the first state event advise, and timer events are ignored.
        first.onEvent = [&](DISPID id) {
            if (id == kDispOnChangeState && !secondCookie)
                cp->Advise(&second, &secondCookie);
        };
        Impl(control)->PostEvent(kDispOnChangeState);
        // The advise happened inside the first firing.
        ASSERT_TRUE(Eventually([&] { return secondCookie != 0; }));
        Impl(control)->PostEvent(kDispOnEndPlay);
        ASSERT_TRUE(Eventually([&] { return second.Count(kDispOnEndPlay) == 1; }));
        // The firing during which second was advised never reached it.
        EXPECT_EQ(std::vector<DISPID>{kDispOnEndPlay}, second.IdsWithout(kDispOnTimer));
        // Cleared because the lambda captures secondCookie, a local about to go out of scope.
        first.onEvent = nullptr;
    }
    // The cookies EnumConnections lists, in slot order.
    std::vector<DWORD> ListedCookies()
    {
        std::vector<DWORD> cookies;
        IEnumConnections* e = nullptr;
        EXPECT_EQ(S_OK, cp->EnumConnections(&e));
        CONNECTDATA d{};
        // One item at a time, so a null count is allowed; the loop ends at S_FALSE. Each
        // CONNECTDATA carries a reference on the sink that must be released.
        while (e && e->Next(1, &d, nullptr) == S_OK) {
            cookies.push_back(d.dwCookie);
            d.pUnk->Release();
        }
        if (e)
            e->Release();
        return cookies;
    }

    // Sinks outlive the control: its release still lets go of them.
    RecordingSink first{DIID__ITarvex5Events}, second{DIID__ITarvex5Events};
    ITarvex5* control = nullptr;
    IConnectionPoint* cp = nullptr;
};

TEST_F(ControlEventsTest, ConnectionPointAcceptsOnlyTheEventInterface)
{
    // Set non-null so the test can see the failed lookup clear it.
    IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(0xdeadbeefULL);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, Impl(control)->FindConnectionPoint(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other);

    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(S_OK, Impl(control)->EnumConnectionPoints(&points));
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Asking for two when only one point exists gives S_FALSE with one fetched.
    EXPECT_EQ(S_FALSE, points->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    // The enumerator lists the same connection point object that FindConnectionPoint gave.
    EXPECT_EQ(cp, got[0]);
    IID iid{};
    EXPECT_EQ(S_OK, got[0]->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(DIID__ITarvex5Events, iid));
    got[0]->Release();
    points->Release();

    // A sink that does not answer the event interface is refused.
    struct Plain final : IUnknown
    {
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
            return *ppv ? S_OK : E_NOINTERFACE;
        }
        // Fixed counts because the object lives on the stack and needs no counting.
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
    } plain;
    DWORD cookie = 123;
    // Advise asks the sink for the event interface; Plain answers only IUnknown, so it is refused
    // and the cookie is set to 0.
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, cp->Advise(&plain, &cookie));
    EXPECT_EQ(0u, cookie);
}

// Unadvise empties a slot and the next Advise fills it again, but under a
// cookie never handed out before: a host's stale second Unadvise removes no
// other client's sink.
TEST_F(ControlEventsTest, CookiesAreNeverReusedAndUnadviseEmptiesASlot)
{
    RecordingSink& a = first;
    RecordingSink& b = second;
    RecordingSink c{DIID__ITarvex5Events};
    const DWORD ca = Advise(a), cb = Advise(b);
    EXPECT_NE(ca, cb);
    // One reference per advised sink.
    EXPECT_EQ(1, a.Refs());
    EXPECT_EQ((std::vector<DWORD>{ca, cb}), ListedCookies());

    EXPECT_EQ(S_OK, cp->Unadvise(ca));
    EXPECT_EQ(0, a.Refs());
    // Once its slot is emptied, a cookie no longer matches any connection.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(ca));
    const DWORD cc = Advise(c);
    EXPECT_NE(ca, cc);
    EXPECT_NE(cb, cc);
    for (DWORD stale : {ca, DWORD{0}, DWORD{99}})
        EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(stale)) << stale;
    EXPECT_EQ(1, c.Refs()) << "a stale cookie left the sink in its old slot alone";
    // c took a's emptied first slot, so its cookie is listed first.
    EXPECT_EQ((std::vector<DWORD>{cc, cb}), ListedCookies()) << "the emptied slot is used again";

    EXPECT_EQ(S_OK, cp->Unadvise(cb));
    EXPECT_EQ(S_OK, cp->Unadvise(cc));
    EXPECT_EQ(0, b.Refs());
    EXPECT_EQ(0, c.Refs());
}

TEST_F(ControlEventsTest, PostedCodesReachEverySinkInOrderOnTheEventThread)
{
    RecordingSink& failing = first;
    RecordingSink& good = second;
    // The failing sink's error stops neither later events to it nor delivery to the next sink.
    failing.result = E_FAIL;
    Advise(failing);
    Advise(good);
    Impl(control)->PostEvent(kDispOnChangeState);
    Impl(control)->PostEvent(kDispOnChangeState);
    Impl(control)->PostEvent(kDispOnEndPlay);
    ASSERT_TRUE(Eventually([&] { return good.IdsWithout(kDispOnTimer).size() >= 3; }));
    EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState, kDispOnEndPlay}),
              failing.IdsWithout(kDispOnTimer));
    EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState, kDispOnEndPlay}),
              good.IdsWithout(kDispOnTimer));

    DWORD eventThread = 0;
    for (const RecordingSink::Call& call : good.Calls()) {
        if (call.id == 1)
            continue;
        // No sink call runs on the test's thread, and every call runs on one and the same event
        // thread.
        EXPECT_NE(GetCurrentThreadId(), call.thread);
        if (!eventThread)
            eventThread = call.thread;
        EXPECT_EQ(eventThread, call.thread);
    }
}

TEST_F(ControlEventsTest, SinkUnadvisingItselfInsideAnEventIsSkippedAfterwards)
{
    RecordingSink& leaving = first;
    RecordingSink& staying = second;
    const DWORD cookie = Advise(leaving);
    bool unadvised = false;
    leaving.onEvent = [&](DISPID id) {
        if (id == kDispOnChangeState && !unadvised) {
            unadvised = true;
            cp->Unadvise(cookie);
        }
    };
    Advise(staying);
    Impl(control)->PostEvent(kDispOnChangeState);
    Impl(control)->PostEvent(kDispOnEndPlay);
    ASSERT_TRUE(Eventually([&] { return staying.IdsWithout(kDispOnTimer).size() >= 2; }));
    EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState}), leaving.IdsWithout(kDispOnTimer));
    EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnEndPlay}), staying.IdsWithout(kDispOnTimer));
    EXPECT_EQ(0, leaving.Refs());
}

TEST_F(ControlEventsTest, TimerFiresRepeatedlyOnItsOwnThread)
{
    RecordingSink& sink = first;
    Advise(sink);
    ASSERT_TRUE(Eventually([&] { return sink.Count(kDispOnTimer) >= 5; }));
    const std::vector<RecordingSink::Call> calls = sink.Calls();
    for (const RecordingSink::Call& call : calls) {
        EXPECT_NE(GetCurrentThreadId(), call.thread);
        // Every call recorded here is compared with the first one's thread.
        EXPECT_EQ(calls[0].thread, call.thread);
    }
}

TEST_F(ControlEventsTest, SinkBlockedInOnTimerDoesNotHoldBackStateEvents)
{
    RecordingSink& sink = first;
    // The sink blocks inside its timer handler until Unblock.
    sink.blockIn = kDispOnTimer;
    Advise(sink);
    sink.WaitEntered(30000);
    Impl(control)->PostEvent(kDispOnChangeState);
    // The state event still arrives while the timer handler is blocked.
    EXPECT_TRUE(Eventually([&] { return sink.Count(kDispOnChangeState) == 1; }));
    // Unblock so TearDown's release is not held by the blocked sink.
    sink.Unblock();
}

TEST_F(ControlEventsTest, NothingReachesASinkAfterRelease)
{
    RecordingSink& sink = first;
    Advise(sink);
    ASSERT_TRUE(Eventually([&] { return sink.Count(kDispOnTimer) >= 1; }));
    // Both are dropped and nulled here so TearDown does not release them again.
    cp->Release();
    cp = nullptr;
    EXPECT_EQ(0u, control->Release());
    control = nullptr;
    const size_t calls = sink.Calls().size();
    // The release has already let go of the sink; after the sleep no further call may have been
    // recorded.
    EXPECT_EQ(0, sink.Refs());
    Sleep(300);
    EXPECT_EQ(calls, sink.Calls().size());
}

// The release gives up on an event thread held in a sink past its bound;
// when that sink returns, the thread calls no further sink of the firing.
TEST_F(ControlEventsTest, NoSinkIsCalledAfterReleaseReturnedPastABlockedOne)
{
    first.blockIn = kDispOnChangeState;
    Advise(first);
    Advise(second);
    Impl(control)->PostEvent(kDispOnChangeState);
    Impl(control)->PostEvent(kDispOnEndPlay);
    // Return only once first is inside its blocked handler, so the release below happens during
    // that firing.
    first.WaitEntered(kTestBoundMs);
    cp->Release();
    cp = nullptr;
    // The release returns with a zero count even though the event thread is still held inside
    // first.
    EXPECT_EQ(0u, control->Release());
    control = nullptr;
    const size_t callsAtRelease = second.Calls().size();
    first.Unblock();
    // The sinks are let go only after first returns and the control's remaining parts wind down.
    ASSERT_TRUE(Eventually([&] { return first.Refs() == 0 && second.Refs() == 0; })) << "the control never went";
    EXPECT_EQ(callsAtRelease, second.Calls().size());
    // second was reached neither by the blocked firing nor by any later one.
    EXPECT_EQ(0u, second.Count(kDispOnChangeState));
}

// A sink advised from inside a firing is first called at the next one.
TEST_F(ControlEventsTest, SinkAdvisedInsideAFiringWaitsForTheNext)
{
    Advise(first);
    ExpectSecondAdvisedInsideAFiringGetsOnlyTheNext();
}

// The same when the new sink fills a slot emptied before the firing, one
// the firing has still to reach.
TEST_F(ControlEventsTest, SinkAdvisedInsideAFiringIntoAnEmptiedSlotWaitsForTheNext)
{
    RecordingSink gone{DIID__ITarvex5Events};
    Advise(first);
    // gone is advised into the slot after first's and then unadvised, so second can take that slot
    // during the firing.
    ASSERT_EQ(S_OK, cp->Unadvise(Advise(gone))); // the slot after first's is empty
    ExpectSecondAdvisedInsideAFiringGetsOnlyTheNext();
}

} // namespace
