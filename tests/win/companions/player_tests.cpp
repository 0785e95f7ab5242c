/*
 * Exercises the CQuenda5 player through its COM interfaces: its clock, its queued time, its
 * submitted and completed counts, how it holds and drops chunks, and the events it fires to sinks
 * advised on its connection point. PlayerTest creates one player per test inside a scoped
 * apartment. Its helpers read values back through out-parameters preset to values the player must
 * overwrite. Event tests advise a RecordingSink, wait on its counts and unadvise before the test
 * ends. TearDown then releases the player and checks that the sink holds no references and the
 * module lock count is back to zero, so any reference left behind fails the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/AudioChunk.h"
#include "companions/AudioFormat.h"
#include "companions/Quenda5.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/companions/Fakes.h"
#include "tests/win/support/ScopedApartment.h"
#include "tests/win/support/TestSupport.h"
#include "tests/win/support/TestThread.h"

namespace {

class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and gtest then skips the test body, so every helper
        // below can assume player is set.
        ASSERT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CQuenda5>(nullptr, IID_IQuenda5, reinterpret_cast<void**>(&player)));
        ASSERT_TRUE(player);
    }
    void TearDown() override
    {
        // The player goes first so that a sink reference or module lock it still holds shows up in
        // the counts below; the sink member itself lives on until the fixture is destroyed.
        player.Release();
        EXPECT_EQ(0, sink.Refs());
        EXPECT_EQ(0, zav::CDllModule::Current()->GetLockCount());
    }

    // Looks the events point up through the container; returns null, with a failure recorded, when
    // the player does not expose one.
    zav::CComPtr<IConnectionPoint> EventPoint()
    {
        zav::CComPtr<IConnectionPointContainer> container;
        zav::CComPtr<IConnectionPoint> point;
        EXPECT_HRESULT_SUCCEEDED(container.QueryFrom(player, IID_IConnectionPointContainer));
        if (container)
            EXPECT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point));
        return point;
    }
    // Connects sink to the player's events and returns the cookie Unadvise needs, or 0 if no
    // connection point was found.
    DWORD Advise()
    {
        DWORD cookie = 0;
        if (auto point = EventPoint())
            EXPECT_HRESULT_SUCCEEDED(point->Advise(static_cast<IDispatch*>(&sink), &cookie));
        return cookie;
    }
    double Position()
    {
        // The getters' out values start at values the player never reports, so a call that leaves
        // them untouched cannot pass by accident.
        double ms = -1.0;
        player->GetPosition(&ms);
        return ms;
    }
    double Queued()
    {
        double ms = -1.0;
        player->GetQueuedTime(&ms);
        return ms;
    }
    bool Playing()
    {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE; if IsPlaying left it unset, Playing would
        // read as true.
        VARIANT_BOOL playing = 7;
        player->IsPlaying(&playing);
        return playing != VARIANT_FALSE;
    }
    bool AllPlayed()
    {
        // -1 and -2 differ, so a pair that neither getter filled never counts as all played.
        LONGLONG submitted = -1, completed = -2;
        player->GetSubmittedCount(&submitted);
        player->GetCompletedCount(&completed);
        return submitted == completed;
    }

    // Declared first, so the apartment is entered before and left after the sink and player, since
    // members are destroyed in reverse order.
    ScopedApartment m_apartment;
    // Records the events fired on the player's dispatch interface; tests wait on its counts and
    // read its ids.
    RecordingSink sink{DIID__IQuenda5Events};
    zav::CComPtr<IQuenda5> player;
};

TEST_F(PlayerTest, PositionRunsFromEachStartAndIsPlayingUntilStop)
{
    EXPECT_FALSE(Playing());
    EXPECT_EQ(0.0, Position());

    // Start runs the clock even with an empty queue.
    player->Start();
    EXPECT_TRUE(Playing()); // also with nothing queued
    Sleep(120);
    const double first = Position();
    // After a 120 ms sleep the clock reads at least 100 ms, allowing for timer granularity, and
    // well under 5 s.
    EXPECT_GE(first, 100.0);
    EXPECT_LT(first, 5000.0);

    player->Stop();
    EXPECT_FALSE(Playing());
    const double stopped = Position();
    Sleep(50);
    EXPECT_EQ(stopped, Position()); // the clock stands while stopped

    // Each Start restarts the clock from zero rather than resuming, so the position right after it
    // is below the value read before the stop.
    player->Start();
    EXPECT_LT(Position(), first);
    EXPECT_GE(Position(), 0.0);
    player->Stop();
}

TEST_F(PlayerTest, QueuedTimeGrowsByEachChunkAndFallsAsTheClockPasses)
{
    // Chunk lengths are 100 and 150 ms; the queued time is their sum, 250 ms, until the clock
    // moves.
    FakeChunk a(100.0), b(150.0);
    player->AddSample(&a);
    EXPECT_DOUBLE_EQ(100.0, Queued());
    player->AddSample(&b);
    EXPECT_DOUBLE_EQ(250.0, Queued()); // nothing plays before a start
    EXPECT_FALSE(AllPlayed());
    // A stack FakeChunk counts only references taken on it, so the one reference here is the
    // player's.
    EXPECT_EQ(1, a.Refs());            // the player keeps its own reference

    player->Start();
    // After 60 ms some of the 250 ms has passed, but not all of it.
    Sleep(60);
    const double during = Queued();
    EXPECT_LT(during, 250.0);
    EXPECT_GT(during, 0.0);

    // Waits until the completed count reaches the two chunks submitted.
    EXPECT_TRUE(Eventually([&] { return AllPlayed(); }));
    EXPECT_EQ(0.0, Queued());
    // Played chunks are let go by the event thread just after it counts
    // them, outside the player's lock.
    EXPECT_TRUE(Eventually([&] { return a.Refs() == 0 && b.Refs() == 0; }));
    player->Stop();
}

TEST_F(PlayerTest, ObjectsWithoutChunkInterfaceAreIgnored)
{
    // AddSample answers S_FALSE without counting or referencing the sample in three cases: an
    // object without the chunk interface, a chunk of zero length, and null.
    PlainObject plain;
    FakeChunk empty(0.0);
    EXPECT_EQ(S_FALSE, player->AddSample(&plain));
    EXPECT_EQ(S_FALSE, player->AddSample(&empty));
    EXPECT_EQ(S_FALSE, player->AddSample(nullptr));
    LONGLONG submitted = -1;
    player->GetSubmittedCount(&submitted);
    EXPECT_EQ(0, submitted);
    EXPECT_EQ(0.0, Queued());
    EXPECT_EQ(0, plain.Refs());
    EXPECT_EQ(0, empty.Refs());
}

TEST_F(PlayerTest, StopDropsWhatWasHandedOver)
{
    // 5000 ms is long enough that the chunk is still queued when Stop comes right after.
    FakeChunk a(5000.0);
    const DWORD cookie = Advise();
    player->Start();
    player->AddSample(&a);
    // More than 4000 ms left shows that playback has barely begun.
    EXPECT_GT(Queued(), 4000.0);
    player->Stop();
    EXPECT_EQ(0.0, Queued());
    // Stop counts the dropped chunk as completed, so submitted and completed match, and the player
    // has released it.
    EXPECT_TRUE(AllPlayed());
    EXPECT_EQ(0, a.Refs());

    // A later start does not play the dropped chunk, and no played-out
    // event comes for it.
    player->Start();
    EXPECT_EQ(0.0, Queued());
    // Waiting for a count of 2 means the second OnStarted, since the first came from the earlier
    // Start.
    ASSERT_TRUE(sink.WaitFor(kDispOnStarted, 2));
    player->Stop();
    ASSERT_TRUE(sink.WaitFor(kDispOnStopped, 2));
    EXPECT_EQ(0u, sink.Count(kDispOnPlayedOut));
    EventPoint()->Unadvise(cookie);
}

TEST_F(PlayerTest, PlayedOutFiresOncePerDrain)
{
    // a and b last 60 ms together and drain as one run; c, added after that drain, starts a second
    // run.
    FakeChunk a(30.0), b(30.0), c(20.0);
    const DWORD cookie = Advise();
    player->Start();
    player->AddSample(&a);
    player->AddSample(&b);
    ASSERT_TRUE(sink.WaitFor(kDispOnPlayedOut, 1));
    // The extra 150 ms gives time for a second PlayedOut to arrive, had the player fired one per
    // chunk.
    Sleep(150);
    EXPECT_EQ(1u, sink.Count(kDispOnPlayedOut));
    EXPECT_TRUE(Playing()); // played out, still playing until stopped

    player->AddSample(&c);
    ASSERT_TRUE(sink.WaitFor(kDispOnPlayedOut, 2));
    player->Stop();
    ASSERT_TRUE(sink.WaitFor(kDispOnStopped, 1));
    // The sink sees one PlayedOut per drain between the start and stop events, not one per chunk.
    const std::vector<DISPID> expected = {kDispOnStarted, kDispOnPlayedOut, kDispOnPlayedOut, kDispOnStopped};
    EXPECT_EQ(expected, sink.Ids());
    EventPoint()->Unadvise(cookie);
}

TEST_F(PlayerTest, StopFromInsidePlayedOutReturns)
{
    FakeChunk a(20.0);
    // The handler uses a raw pointer and takes no reference of its own; the fixture keeps the
    // player alive.
    IQuenda5* raw = player;
    sink.onEvent = [raw](DISPID id) {
        if (id == kDispOnPlayedOut)
            raw->Stop();
    };
    const DWORD cookie = Advise();
    player->Start();
    player->AddSample(&a);
    // Stop called from inside the PlayedOut handler must return; otherwise OnStopped never comes
    // and this wait times out.
    ASSERT_TRUE(sink.WaitFor(kDispOnStopped, 1));
    EXPECT_FALSE(Playing());
    EXPECT_EQ(1u, sink.Count(kDispOnPlayedOut));
    EventPoint()->Unadvise(cookie);
}

TEST_F(PlayerTest, NoEventReachesTheSinkAfterUnadviseReturns)
{
    // The sink is slow in the start event, and Unadvise comes while it runs.
    std::atomic<int> inside{0};
    std::atomic<bool> unadvised{false};
    std::atomic<int> late{0};
    // Manual-reset, so the event stays signalled once the first handler sets it.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The 200 ms sleep keeps an event call under way while Unadvise runs on this thread; late
    // counts calls that begin after Unadvise has returned.
    sink.onEvent = [&](DISPID) {
        if (unadvised.load())
            ++late;
        ++inside;
        SetEvent(entered);
        Sleep(200);
        --inside;
    };
    const DWORD cookie = Advise();
    FakeChunk a(10.0);
    player->Start();
    player->AddSample(&a);
    // The handler must have been entered before Unadvise is called.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000));
    EXPECT_HRESULT_SUCCEEDED(EventPoint()->Unadvise(cookie));
    // inside is back to 0, so Unadvise did not return until the call in progress had left the
    // sink.
    EXPECT_EQ(0, inside.load()); // the event under way has ended
    unadvised = true;
    player->Stop();
    Sleep(200);
    EXPECT_EQ(0, late.load());
    // Only the event that was under way reached the sink; the stop events after Unadvise did not.
    EXPECT_EQ(1u, sink.Ids().size());
    CloseHandle(entered);
}

TEST_F(PlayerTest, ContainerHasTheEventPointOnly)
{
    zav::CComPtr<IConnectionPointContainer> container;
    ASSERT_HRESULT_SUCCEEDED(container.QueryFrom(player, IID_IConnectionPointContainer));
    // other starts non-null, so the check below shows that FindConnectionPoint clears the out
    // pointer when it fails.
    IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(0xdeadbeefULL);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, container->FindConnectionPoint(DIID__IQuenda5Events, nullptr));

    zav::CComPtr<IEnumConnectionPoints> points;
    ASSERT_HRESULT_SUCCEEDED(container->EnumConnectionPoints(&points));
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Asking for two points and getting one gives S_FALSE with fetched 1; that single point is the
    // same object EventPoint returns.
    EXPECT_EQ(S_FALSE, points->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(EventPoint().Get(), got[0]);
    // Next handed out a reference, which the test must release.
    got[0]->Release();
}

TEST_F(PlayerTest, ReleasingWithSinkAdvisedLetsEverythingGo)
{
    FakeChunk a(10000.0);
    // The sink is never unadvised, so releasing the player must let go of both the sink and the
    // chunk it still holds.
    Advise();
    player->Start();
    player->AddSample(&a);
    player.Release();
    EXPECT_EQ(0, a.Refs());
    EXPECT_EQ(0, sink.Refs());
}

TEST_F(PlayerTest, OptionsAreKeptAndFormatsChecked)
{
    // The options are set out of order; the expectations show Option indexes 0, 1 and 2 reading
    // back A, B and C.
    player->SetOptionC(100);
    player->SetOptionA(-1);
    player->SetOptionB(0);
    auto* impl = static_cast<CQuenda5*>(player.Get());
    EXPECT_EQ(-1, impl->Option(0));
    EXPECT_EQ(0, impl->Option(1));
    EXPECT_EQ(100, impl->Option(2));

    PlainObject plain;
    // A format object without the audio format interface is rejected with E_INVALIDARG and is not
    // kept.
    EXPECT_EQ(E_INVALIDARG, player->SetAudioFormat(&plain));
    EXPECT_EQ(0, plain.Refs());
    EXPECT_EQ(E_POINTER, player->GetPosition(nullptr));
}

// A chunk of silence from the media source's own family.
zav::CComPtr<IUnknown> Silence(int rate, int channels, int frames)
{
    // The sample count is frames times channels, all zero: 400 stereo frames make 800 samples, 50
    // ms at 8000 Hz.
    zav::CComPtr<IUnknown> chunk;
    EXPECT_HRESULT_SUCCEEDED(
        CAudioChunk::Create(std::vector<int16_t>(static_cast<size_t>(frames) * channels), rate, channels, 0.0, &chunk));
    return chunk;
}

zav::CComPtr<IUnknown> Format(int rate, int channels)
{
    zav::CComPtr<IUnknown> format;
    EXPECT_HRESULT_SUCCEEDED(CAudioFormat::Create({rate, channels, 16}, &format));
    return format;
}

TEST_F(PlayerTest, PlaysThroughTheDeviceWhenOneOpens)
{
    // Option A is set to -1 before the format; HasDevice then reports whether a device opened for
    // that format.
    player->SetOptionA(-1);
    EXPECT_HRESULT_SUCCEEDED(player->SetAudioFormat(Format(8000, 2)));
    auto* impl = static_cast<CQuenda5*>(player.Get());
    if (!impl->HasDevice())
        GTEST_SKIP() << "no wave-out device opens here; the steady clock plays instead";

    const DWORD cookie = Advise();
    player->Start();
    // A 22050 Hz mono chunk does not match the 8000 Hz stereo format and is refused with S_FALSE.
    EXPECT_EQ(S_FALSE, player->AddSample(Silence(22050, 1, 1000))); // not the device's format
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(S_OK, player->AddSample(Silence(8000, 2, 400)));
    // Three chunks of 400 frames at 8000 Hz are 50 ms each, so at most 150 ms are queued; the
    // tolerance covers rounding in the sum.
    EXPECT_LE(Queued(), 150.0 + 1e-9);
    ASSERT_TRUE(sink.WaitFor(kDispOnPlayedOut, 1));
    EXPECT_TRUE(AllPlayed());
    EXPECT_EQ(0.0, Queued());
    EXPECT_GT(Position(), 0.0);

    // A stop drops what the device still holds.
    player->AddSample(Silence(8000, 2, 80000));
    player->Stop();
    EXPECT_TRUE(AllPlayed());
    EXPECT_EQ(0.0, Queued());
    EXPECT_FALSE(Playing());
    EventPoint()->Unadvise(cookie);
}

TEST_F(PlayerTest, WithoutADeviceTheSourceChunksPlayOnTheClock)
{
    EXPECT_HRESULT_SUCCEEDED(player->SetAudioFormat(Format(8000, 2)));
    auto* impl = static_cast<CQuenda5*>(player.Get());
    if (impl->HasDevice())
        GTEST_SKIP() << "a wave-out device opens here";
    player->AddSample(Silence(8000, 2, 400));
    // 400 frames at 8000 Hz is exactly 50 ms.
    EXPECT_DOUBLE_EQ(50.0, Queued());
    player->Start();
    EXPECT_TRUE(Eventually([&] { return AllPlayed(); }));
    player->Stop();
}

} // namespace

namespace {

// A sink that records, at its last Release, whether it ran inside a COM
// apartment.
class ApartmentProbe final : public FakeEventSink
{
public:
    ApartmentProbe() : FakeEventSink(DIID__IQuenda5Events) {}
    // Set once, at the final Release: 1 if it ran inside an apartment, 0 if outside.
    std::atomic<int> lastReleaseInApartment{-1}; // -1: not released yet

    // Only the release that takes the count to zero is recorded.
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = FakeEventSink::Release();
        if (n == 0)
            lastReleaseInApartment = InApartment() ? 1 : 0;
        return n;
    }
    // Events are accepted and ignored; only the release matters here.
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

} // namespace

// A sink drops the player's last reference inside an event: the release
// does not wait for the thread it runs on, and the player is torn down on
// that thread while it is still inside its apartment (the sinks still
// advised are let go there).
TEST_F(PlayerTest, LastReleaseInsideAnEventTearsDownInsideTheThreadsApartment)
{
    ApartmentProbe probe;
    // The fixture gives up its pointer, so last holds the only reference, which the handler drops;
    // TearDown then releases nothing.
    IQuenda5* last = player.Detach();
    std::atomic<ULONGLONG> releaseMs{0};
    // On the first OnStarted only, the handler drops the last reference on the event thread and
    // times the call; adding 1 keeps an instant release apart from no release at all.
    sink.onEvent = [&](DISPID id) {
        if (id != kDispOnStarted || !last)
            return;
        const ULONGLONG start = GetTickCount64();
        std::exchange(last, nullptr)->Release();
        releaseMs = GetTickCount64() - start + 1;
    };
    zav::CComPtr<IConnectionPoint> point;
    {
        zav::CComPtr<IConnectionPointContainer> container;
        ASSERT_HRESULT_SUCCEEDED(container.QueryFrom(last, IID_IConnectionPointContainer));
        ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point));
    }
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(static_cast<IDispatch*>(&sink), &cookie));
    // The probe is still advised when the player is destroyed, so its final Release happens during
    // that teardown on the event thread.
    ASSERT_HRESULT_SUCCEEDED(point->Advise(static_cast<IDispatch*>(&probe), &cookie));
    // After this the test holds no pointer into the player except last.
    point.Release();
    last->Start();

    ASSERT_TRUE(Eventually([&] { return probe.lastReleaseInApartment.load() != -1; }));
    EXPECT_EQ(1, probe.lastReleaseInApartment.load());
    EXPECT_GT(releaseMs.load(), 0u);
    // Five seconds bounds the release; a release that waited for its own thread would never
    // finish.
    EXPECT_LT(releaseMs.load(), 5000u) << "the release waited for its own thread";
    // The module lock drops to zero once the player has been torn down on its thread.
    EXPECT_TRUE(Eventually([] { return zav::CDllModule::Current()->GetLockCount() == 0; }));
}

// One sink blocks in an event; removing another sink does not wait for it.
// Removing the blocked sink itself waits until its call has returned. A
// first connection, gone before, puts each cookie off its slot's number.
TEST_F(PlayerTest, UnadviseWaitsOnlyForACallToTheSinkItRemoves)
{
    // Both events are manual-reset: entered tells the test the blocked call has begun, and release
    // lets that call end.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> returned{false};
    sink.onEvent = [&](DISPID id) {
        if (id != kDispOnStarted)
            return;
        SetEvent(entered);
        WaitForSingleObject(release, kTestBoundMs);
        returned = true;
    };
    RecordingSink other{DIID__IQuenda5Events};
    auto point = EventPoint();
    // Connecting and at once disconnecting shifts every later cookie away from its slot's number,
    // so mixing cookies up with slots would remove the wrong sink.
    ASSERT_HRESULT_SUCCEEDED(point->Unadvise(Advise()));
    DWORD otherCookie = 0;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(static_cast<IDispatch*>(&other), &otherCookie));
    // sink is connected again, now after other.
    const DWORD cookie = Advise();
    player->Start();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, kTestBoundMs));

    // other is removed while sink is blocked in OnStarted; this must not wait for that call.
    EXPECT_HRESULT_SUCCEEDED(point->Unadvise(otherCookie));
    EXPECT_FALSE(returned.load()) << "removing another sink waited for the blocked call";
    EXPECT_EQ(0, other.Refs());

    // Let the call go from another thread while this one is in Unadvise.
    TestThread releaser([&] {
        Sleep(100);
        SetEvent(release);
    });
    EXPECT_HRESULT_SUCCEEDED(point->Unadvise(cookie));
    EXPECT_TRUE(returned.load()) << "Unadvise returned while its sink was still being called";
    EXPECT_TRUE(releaser.Join());
    CloseHandle(entered);
    CloseHandle(release);
    player->Stop();
}
