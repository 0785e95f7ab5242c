/*
 * Tests the control object's COM lifetime: which interfaces QueryInterface answers, how an
 * aggregated instance forwards queries and reference counts to its outer object, how the object
 * registered for CLSID_Quenda5 is created, connected and released, and how the final Release
 * behaves while worker threads wait or are stuck in a sink. Each test builds the control through
 * the fixture's Create or zav::CreateComObject and drops every reference it took. Most tests then
 * check that the module lock count is back at zero, which shows nothing is left holding the
 * server.
 */
#include <string>
#include <vector>

#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/RecordingSink.h"

namespace {

// A non-null value put into out-pointers before a call, so a test can tell that the call wrote
// nullptr rather than leaving the pointer untouched.
const auto kMarker = reinterpret_cast<void*>(0xdeadbeefULL);

// IUnknown queried from the control and from its connection-point container must be the same
// pointer, and equal to the control itself; each listed interface must be refused with
// E_NOINTERFACE and a nulled out-pointer.
TEST_F(ControlTest, AnswersExactlyItsThreeInterfaces)
{
    ITarvex5* control = Create();
    ASSERT_NE(nullptr, control);

    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    IUnknown* identity2 = nullptr;
    ASSERT_EQ(S_OK, cpc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity2)));
    EXPECT_EQ(identity, identity2);
    EXPECT_EQ(static_cast<IUnknown*>(control), identity);

    for (const IID* iid : {&IID_IDispatch, &IID_IProvideClassInfo, &IID_ISupportErrorInfo, &IID_IOleObject,
                           &IID_IPersistStreamInit, &IID_IConnectionPoint}) {
        void* p = kMarker;
        EXPECT_EQ(E_NOINTERFACE, control->QueryInterface(*iid, &p));
        EXPECT_EQ(nullptr, p);
    }
    identity2->Release();
    cpc->Release();
    identity->Release();
    // The three references from QueryInterface are dropped first, so this Release of the Create
    // reference can return 0 only if each successful query added exactly one reference.
    EXPECT_EQ(0u, control->Release());
    EXPECT_EQ(0, TestModule().GetLockCount());
}

// An outer object that counts its references and records what is asked.
struct Outer final : IUnknown
{
    // Starts at 1 for the test's own reference; Release only counts down, because the object lives
    // on the stack and must never be deleted.
    volatile LONG refs = 1;
    std::vector<IID> asked;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Records every IID forwarded here, so the test can prove that the inner object's
        // interface queries reach the outer.
        asked.push_back(riid);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
};

// An aggregated object may only be created for IID_IUnknown; asking for any other interface gives
// CLASS_E_NOAGGREGATION and a null out-pointer.
TEST_F(ControlTest, AggregatedObjectDelegatesToTheOuter)
{
    Outer outer;
    void* p = kMarker;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, zav::CreateComObject<CTarvex5>(&outer, IID_ITarvex5, &p));
    EXPECT_EQ(nullptr, p);

    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, zav::CreateComObject<CTarvex5>(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    // The inner unknown keeps its own count, so creating it adds nothing to the outer's
    // references.
    EXPECT_EQ(1, outer.refs);

    ITarvex5* control = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_ITarvex5, reinterpret_cast<void**>(&control)));
    EXPECT_EQ(2, outer.refs) << "the interface's AddRef goes to the outer";
    IDispatch* dispatch = nullptr;
    // The control's IDispatch query is delegated to the outer, which records it and refuses it.
    EXPECT_EQ(E_NOINTERFACE, control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    ASSERT_EQ(1u, outer.asked.size());
    EXPECT_TRUE(IsEqualIID(IID_IDispatch, outer.asked[0]));
    control->Release();
    EXPECT_EQ(1, outer.refs);

    // Only the inner unknown's own reference is left, so this Release destroys the object.
    EXPECT_EQ(0u, inner->Release());
    EXPECT_EQ(0, TestModule().GetLockCount());
}

// Creation that fails to give the requested interface still builds the object fully and tears it
// down again; the player sees the same calls as in the WithEventPoint case below.
TEST_F(ControlTest, CreationAskingForIDispatchBuildsAndTearsDownFully)
{
    auto player = NewPlayer(true);
    {
        ClassRegistration registration(CLSID_Quenda5, AnswerWith(player));
        void* p = kMarker;
        EXPECT_EQ(E_NOINTERFACE, zav::CreateComObject<CTarvex5>(nullptr, IID_IDispatch, &p));
        EXPECT_EQ(nullptr, p);
    }
    // The inner scope has already ended the class registration, so every call the control made on
    // the player is recorded by now.
    EXPECT_EQ((std::vector<std::string>{"C100", "A-1", "B0", "Advise", "Unadvise7"}), player->Calls());
    EXPECT_EQ(1u, player->RefCount()) << "the test's own only";
    EXPECT_EQ(0, TestModule().GetLockCount());
}

// One parameter row: whether the player class is registered, whether the fake player offers an
// event point, and the exact calls it must record from creation to the final release.
struct PlayerCase
{
    const char* name;
    bool registered;
    bool withEvents;
    std::vector<std::string> calls;
};

class ControlPlayerTest : public ControlTest, public ::testing::WithParamInterface<PlayerCase>
{
};

TEST_P(ControlPlayerTest, SetsUpConnectsAndReleasesThePlayer)
{
    const PlayerCase& c = GetParam();
    auto player = NewPlayer(c.withEvents);
    // When the class is not registered, the registration answers with nullptr, so the control gets
    // no player.
    ClassRegistration registration(CLSID_Quenda5, AnswerWith(c.registered ? player.Get() : nullptr));

    ITarvex5* control = Create();
    ASSERT_NE(nullptr, control);
    // Pre-set to kMarker so that a nullptr result in the unregistered case shows get_AudioPlayer
    // wrote the out-pointer.
    IUnknown* got = reinterpret_cast<IUnknown*>(kMarker);
    EXPECT_EQ(S_OK, control->get_AudioPlayer(&got));
    if (c.registered) {
        ASSERT_NE(nullptr, got);
        IQuenda5* q = nullptr;
        EXPECT_EQ(S_OK, got->QueryInterface(IID_IQuenda5, reinterpret_cast<void**>(&q)));
        // The object handed out must be the registered player itself, not a wrapper.
        EXPECT_EQ(static_cast<IQuenda5*>(player.Get()), q);
        q->Release();
        got->Release();
    } else {
        EXPECT_EQ(nullptr, got);
    }
    EXPECT_EQ(0u, control->Release());
    EXPECT_EQ(c.calls, player->Calls());
    EXPECT_EQ(1u, player->RefCount()) << "the test's own only";
    // After the release, no sink may remain advised on the player.
    EXPECT_EQ(nullptr, player->Sink());
}

// Without registration no call reaches the player; without an event point, Advise and Unadvise are
// missing from the sequence.
INSTANTIATE_TEST_SUITE_P(
    Players, ControlPlayerTest,
    ::testing::Values(PlayerCase{"None", false, false, {}},
                      PlayerCase{"WithoutEventPoint", true, false, {"C100", "A-1", "B0"}},
                      PlayerCase{"WithEventPoint", true, true, {"C100", "A-1", "B0", "Advise", "Unadvise7"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A Release issued at once after Create must wake each worker thread directly rather than wait out
// its timeout.
TEST_F(ControlTest, ReleaseRightAfterCreationWakesEveryThread)
{
    ITarvex5* control = Create();
    ASSERT_NE(nullptr, control);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0u, control->Release());
    // Each thread waits up to 5000 ms; woken by its own event, none times out.
    EXPECT_LT(GetTickCount64() - start, 4000u);
    EXPECT_EQ(0, TestModule().GetLockCount());
}

// A sink that never returns from OnTimer: the release gives up on the timer
// thread after its bound and leaves the object to it; the object goes once
// the thread is done, and nothing is called after the release.
TEST_F(ControlTest, ReleaseLeavesAThreadBlockedInASinkToFinishAlone)
{
    RecordingSink blocking{DIID__ITarvex5Events};
    // This sink does not return from its OnTimer call until Unblock, which keeps the timer thread
    // inside the event.
    blocking.blockIn = kDispOnTimer;
    RecordingSink watcher{DIID__ITarvex5Events};
    ITarvex5* control = Create();
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(S_OK, Impl(control)->FindConnectionPoint(DIID__ITarvex5Events, &cp));
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(S_OK, cp->Advise(&watcher, &c2));
    ASSERT_EQ(S_OK, cp->Advise(&blocking, &c1));
    cp->Release();
    // The release must start only once the timer thread is inside the blocking sink; otherwise it
    // could finish before the block and the test would prove nothing.
    blocking.WaitEntered(30000);

    EXPECT_EQ(0u, control->Release());
    EXPECT_GT(TestModule().GetLockCount(), 0) << "the blocked thread still holds the object";
    // Counted right after the release; the later comparison shows no event reached the watcher
    // once Release had returned.
    const size_t watcherCalls = watcher.Calls().size();

    blocking.Unblock();
    // The object goes on the late thread, which lets go of the sinks last.
    EXPECT_TRUE(Eventually([&] { return TestModule().GetLockCount() == 0 && blocking.Refs() == 0; }));
    // The watcher's references are dropped as well, not only the blocking sink's.
    EXPECT_EQ(0, watcher.Refs());
    EXPECT_EQ(watcherCalls, watcher.Calls().size());
}

} // namespace
