// Pause and stop stay a way out: while another host thread waits on a
// source that blocks, PausePlay answers at once unless a pass runs, and
// StopPlay ends the run within the readers' stop bound, never waiting for
// that other thread's call. Once the source lets go, the waiting call
// returns and a run the stop ended stays ended.
#include <atomic>
#include <optional>
#include <string>

#include "tests/win/control/PlaybackFixture.h"
#include "tests/win/support/TestThread.h"

namespace {

// The readers' stop bound for these tests, and the slack on every bound.
constexpr DWORD kStopBoundMs = 2000;
constexpr DWORD kSlackMs = 10000;
// The whole row; past it the watchdog lets the source go.
constexpr DWORD kRowBoundMs = 60000;

// Where a row begins; from there on the source blocks the call named.
enum class Arrange {
    PausedWithReadBlocked, // a suspended start, then a frame step: its refill read blocks
    ReadBlocked,           // stopped; the first video read will block
    FormatCallBlocked,     // stopped; the video format call will block
    PausedWithSeekBlocked, // a suspended start; the next video seek will block
};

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

class WayOutTest : public PlaybackTest, public ::testing::WithParamInterface<WayOutCase>
{
protected:
    void ArrangeRow(Arrange arrange)
    {
        ControlTestAccess::SetReaderStopBound(*Impl(control), kStopBoundMs);
        Script(100, 0);
        switch (arrange) {
        case Arrange::ReadBlocked: source->BlockReads(FakeSampleSource::Stream::Video); return;
        case Arrange::FormatCallBlocked: source->BlockCalls("GetVideoFormat"); return;
        case Arrange::PausedWithReadBlocked:
        case Arrange::PausedWithSeekBlocked:
            ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
            ASSERT_EQ(1u, EventsAfter(1).size());
            if (arrange == Arrange::PausedWithSeekBlocked) {
                source->BlockCalls("SeekVideo");
                return;
            }
            source->BlockReads(FakeSampleSource::Stream::Video);
            ASSERT_EQ(S_OK, control->NextFrame()); // takes the queued frame; the refill blocks
            return;
        }
    }

    int Reads() { return source->CountCalls("ReadVideo") + source->CountCalls("ReadAudio"); }
};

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
        // Declared after the threads: the source lets go before they are
        // joined, however the row ends.
        struct Release
        {
            FakeSampleSource* source;
            ~Release() { source->Unblock(); }
        } release{source};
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

} // namespace
