// Pause and stop stay a way out: while another host thread, or the pass,
// waits on a source that blocks, PausePlay answers at once unless a pass
// runs, and StopPlay ends the run within the readers' stop bound, never
// waiting for that other thread's call. Once the source lets go, the
// waiting call returns and a run the stop ended stays ended.
#include <atomic>
#include <optional>
#include <string>

#include "tests/win/control/BlockingSourceFixture.h"
#include "tests/win/fakes/FakeVideoSample.h"
#include "tests/win/support/TestThread.h"

namespace {

struct WayOutCase
{
    const char* name;
    Arrange arrange;
    // The host call that waits on the blocked source, on a thread of its
    // own; none: only a reader waits.
    std::function<HRESULT(ITarvex5*)> waiter;
    // The stop joins a reader stuck in the source: a pause made meanwhile
    // returns first.
    bool stopJoinsStuckReader;
    PlayState after; // once the source has let go
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class WayOutTest : public BlockingSourceTest, public ::testing::WithParamInterface<WayOutCase>
{};

TEST_P(WayOutTest, PauseAndStopReturnWhileAnotherCallWaitsOnTheSource)
{
    const WayOutCase& c = GetParam();
    ArrangeRow(c.arrange);
    if (HasFatalFailure())
        return;
    const size_t eventsBefore = Events().size();

    HRESULT waiterResult = E_FAIL;
    HRESULT pauseResult = E_FAIL;
    HRESULT stopResult = E_FAIL;
    std::atomic<int> order{0};
    int pauseDone = 0;
    int stopDone = 0;
    int readsAtStop = 0;
    {
        std::optional<TestThread> waiter;
        std::optional<TestThread> stop;
        std::optional<TestThread> pause;
        const SourceRelease release{source};
        Watchdog watchdog(c.name, kRowBoundMs, [&] { source->Unblock(); });

        if (c.waiter)
            waiter.emplace([&] { waiterResult = c.waiter(control); });
        ASSERT_TRUE(source->WaitBlocked(kTestBoundMs));
        Sleep(100); // the waiting call reaches its wait
        stop.emplace([&] {
            stopResult = control->StopPlay();
            stopDone = ++order;
        });
        Sleep(100); // the stop is under way
        pause.emplace([&] {
            pauseResult = control->PausePlay();
            pauseDone = ++order;
        });
        EXPECT_TRUE(pause->Join(kSlackMs)) << "PausePlay waited";
        EXPECT_TRUE(stop->Join(kStopBoundMs + kSlackMs)) << "StopPlay waited past the readers' stop bound";
        if (c.stopJoinsStuckReader)
            EXPECT_LT(pauseDone, stopDone) << "PausePlay waited for the stop's join";
        EXPECT_TRUE(source->WaitBlocked(0)) << "the source let go before the ways out returned";
        readsAtStop = Reads();

        source->Unblock();
        if (waiter) {
            EXPECT_TRUE(waiter->Join()) << "the waiting call did not return once the source let go";
            EXPECT_EQ(S_OK, waiterResult);
        }
        EXPECT_FALSE(watchdog.Fired());
    }
    EXPECT_EQ(S_OK, pauseResult);
    EXPECT_EQ(S_OK, stopResult);
    EXPECT_EQ(c.after, State());
    // One state change since the row began: the stop's, or the start's when
    // the stop came before it.
    const std::vector<DISPID> events = EventsAfter(eventsBefore + 1);
    EXPECT_EQ(std::vector<DISPID>{kDispOnChangeState},
              std::vector<DISPID>(events.begin() + eventsBefore, events.end()));
    if (c.after == PlayState::Stopped)
        EXPECT_EQ(readsAtStop, Reads()) << "the source was read for the ended run";

    ReleaseControl();
    ExpectEverythingBack();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WayOutTest,
    ::testing::Values(WayOutCase{"PausedSeek", Arrange::PausedWithReadBlocked,
                                 [](ITarvex5* c) { return c->Seek(500.0); }, true, PlayState::Stopped},
                      WayOutCase{"PrevFrame", Arrange::PausedWithReadBlocked,
                                 [](ITarvex5* c) { return c->PrevFrame(); }, true, PlayState::Stopped},
                      // A stop in state 0 does nothing: the start goes on once let go.
                      WayOutCase{"FreshStartInItsFormatCall", Arrange::FormatCallBlocked,
                                 [](ITarvex5* c) { return c->StartPlay(VARIANT_TRUE); }, false, PlayState::Paused},
                      WayOutCase{"SuspendedStartWaitingForItsHeadFrame", Arrange::ReadBlocked,
                                 [](ITarvex5* c) { return c->StartPlay(VARIANT_TRUE); }, true, PlayState::Stopped},
                      WayOutCase{"ResumeInItsSeek", Arrange::PausedWithSeekBlocked,
                                 [](ITarvex5* c) { return c->StartPlay(VARIANT_FALSE); }, false, PlayState::Stopped},
                      WayOutCase{"PausedReadAlone", Arrange::PausedWithReadBlocked, nullptr, true, PlayState::Stopped}),
    [](const auto& info) { return std::string(info.param.name); });

// While playing: frame kLateFrame is far behind the clock, so the pass
// skips it, and the reads from the frame after it block with the reader
// holding the source. The pass reaches its skip after the reader has
// blocked, and waits for the source there. The frames are long, so that
// none before the late one falls three durations behind on a loaded
// machine.
constexpr int kLateFrame = 3;
constexpr double kStallFrameMs = 400.0;

struct StallCase
{
    const char* name;
    std::function<HRESULT(ITarvex5*)> wayOut;
    PlayState after; // when the way out has returned
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledPassTest : public BlockingSourceTest, public ::testing::WithParamInterface<StallCase>
{};

TEST_P(StalledPassTest, TheWayOutReturnsWhileThePassWaitsBehindAStalledRead)
{
    const StallCase& c = GetParam();
    ControlTestAccess::SetReaderStopBound(*Impl(control), kStopBoundMs);
    Script(100, 0);
    source->SetVideo(100, 0.0, kStallFrameMs);
    source->SetFrameMaker([this](int index, double startMs, double durationMs) -> IUnknown* {
        const double dueMs = index == kLateFrame ? -1.0e6 : startMs;
        return static_cast<IVideoSample*>(FakeVideoSample::Create(index, dueMs, durationMs, live));
    });
    source->BlockReadsFrom(FakeSampleSource::Stream::Video, kLateFrame + 1);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(source->WaitBlocked(kTestBoundMs));
    // The frames before the late one are shown, and no more.
    ASSERT_TRUE(WaitShown(kLateFrame));
    Sleep(200);
    ASSERT_EQ(static_cast<size_t>(kLateFrame), view->Shown().size());

    HRESULT result = E_FAIL;
    int readsAtReturn = -1;
    {
        const SourceRelease release{source};
        Watchdog watchdog(c.name, kRowBoundMs, [&] { source->Unblock(); });
        TestThread wayOut([&] {
            result = c.wayOut(control);
            readsAtReturn = Reads();
        });
        // One reader is stuck in the source; the other reads nothing.
        EXPECT_TRUE(wayOut.Join(kStopBoundMs + kSlackMs)) << c.name << " waited for the stalled read";
        EXPECT_TRUE(source->WaitBlocked(0)) << "the source let go before the way out returned";
        source->Unblock();
        EXPECT_TRUE(wayOut.Join());
        EXPECT_FALSE(watchdog.Fired());
    }
    EXPECT_EQ(S_OK, result);
    EXPECT_EQ(c.after, State());
    if (c.after != PlayState::Stopped)
        EXPECT_EQ(S_OK, control->StopPlay());
    EXPECT_EQ(PlayState::Stopped, State());
    EXPECT_EQ(0, source->CountCalls("SkipVideo")) << "the skip went on after the break";
    EXPECT_EQ(readsAtReturn, Reads()) << "the source was read after the way out returned";

    ReleaseControl();
    ExpectEverythingBack();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StalledPassTest,
    ::testing::Values(StallCase{"StopPlay", [](ITarvex5* c) { return c->StopPlay(); }, PlayState::Stopped},
                      StallCase{"PausePlay", [](ITarvex5* c) { return c->PausePlay(); }, PlayState::Paused}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
