// The window's thread never waits behind a play command: the state, the
// position and the window notifications answer while a paused Seek waits on
// a read that blocks, and while a source calls back from inside a re-prime
// that another thread's command waits for. A notification comes wholly
// before or after a change of window.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "tests/win/control/BlockingSourceFixture.h"
#include "tests/win/support/TestThread.h"

namespace {

struct WindowCallCase
{
    const char* name;
    // Makes the call and checks what it gave.
    std::function<void(ITarvex5*)> call;
    // The view operation it reaches; none for the getters.
    const char* viewOp;
};

void PrintTo(const WindowCallCase& c, std::ostream* os) { *os << c.name; }

class WindowThreadTest : public BlockingSourceTest, public ::testing::WithParamInterface<WindowCallCase>
{};

TEST_P(WindowThreadTest, AnswersWhileAPausedSeekWaitsOnABlockedRead)
{
    const WindowCallCase& c = GetParam();
    ArrangeRow(Arrange::PausedWithReadBlocked);
    if (HasFatalFailure())
        return;
    const int reachedBefore = c.viewOp ? view->Count(c.viewOp) : 0;

    HRESULT seekResult = E_FAIL;
    {
        std::optional<TestThread> seek;
        const SourceRelease release{source};
        Watchdog watchdog(c.name, kSlackMs, [&] { source->Unblock(); });
        ASSERT_TRUE(source->WaitBlocked(kTestBoundMs));
        seek.emplace([&] { seekResult = control->Seek(500.0); });
        Sleep(100); // the seek reaches its wait for the source
        c.call(control);
        EXPECT_TRUE(source->WaitBlocked(0)) << c.name << " waited for the blocked read";
        EXPECT_FALSE(seek->Join(0)) << "the seek did not wait for the read";
        source->Unblock();
        EXPECT_TRUE(seek->Join());
        EXPECT_FALSE(watchdog.Fired());
    }
    EXPECT_EQ(S_OK, seekResult);
    EXPECT_EQ(PlayState::Paused, State());
    if (c.viewOp)
        EXPECT_EQ(reachedBefore + 1, view->Count(c.viewOp)) << "the notification did not reach the view";

    ReleaseControl();
    ExpectEverythingBack();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowThreadTest,
    ::testing::Values(WindowCallCase{"State",
                                     [](ITarvex5* c) {
                                         long state = -1;
                                         EXPECT_EQ(S_OK, c->get_State(&state));
                                         EXPECT_EQ(2, state);
                                     },
                                     nullptr},
                      // The position the seek settled on before it went to the source.
                      WindowCallCase{"CurrentTime",
                                     [](ITarvex5* c) {
                                         double ms = -1.0;
                                         EXPECT_EQ(S_OK, c->get_CurrentTime(&ms));
                                         EXPECT_EQ(500.0, ms);
                                     },
                                     nullptr},
                      WindowCallCase{"OnPaint", [](ITarvex5* c) { EXPECT_EQ(S_OK, c->OnPaint()); }, "OnPaint"},
                      WindowCallCase{"OnSize", [](ITarvex5* c) { EXPECT_EQ(S_OK, c->OnSize()); }, "OnSize"},
                      WindowCallCase{"OnMove", [](ITarvex5* c) { EXPECT_EQ(S_OK, c->OnMove()); }, "OnMove"},
                      WindowCallCase{"OnDisplayChange", [](ITarvex5* c) { EXPECT_EQ(S_OK, c->OnDisplayChange()); },
                                     "OnDisplayChange"}),
    [](const auto& info) { return std::string(info.param.name); });

// Playing: a pause re-primes the queue, and the source, from inside the
// re-prime's seek, reads the state back on the pausing thread, while
// another thread's frame step waits for that re-prime under the main lock.
TEST_F(BlockingSourceTest, AStateReadFromInsideARePrimeAnswersWhileAFrameStepWaitsForIt)
{
    Script(100, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(WaitShown(1));

    std::optional<TestThread> step;
    HRESULT stepResult = E_FAIL;
    HRESULT stateResult = E_FAIL;
    long stateInside = -1;
    size_t shownAtRePrime = 0;
    source->HookNext("SeekVideo", [&] {
        shownAtRePrime = view->Shown().size(); // the pass has ended
        step.emplace([&] { stepResult = control->NextFrame(); });
        Sleep(100); // the step holds the main lock and waits for this re-prime
        stateResult = control->get_State(&stateInside);
    });
    {
        // A deadlock cannot be freed from outside: the watchdog ends the
        // program.
        Watchdog watchdog("get_State inside the re-prime's seek", kSlackMs);
        HRESULT pauseResult = E_FAIL;
        TestThread pause([&] { pauseResult = control->PausePlay(); });
        ASSERT_TRUE(pause.Join());
        ASSERT_TRUE(step.has_value()) << "the pause did not re-prime";
        ASSERT_TRUE(step->Join());
        EXPECT_EQ(S_OK, pauseResult);
    }
    EXPECT_EQ(S_OK, stateResult);
    EXPECT_EQ(2, stateInside);
    EXPECT_EQ(S_OK, stepResult);
    EXPECT_EQ(PlayState::Paused, State());
    EXPECT_EQ(shownAtRePrime + 1, view->Shown().size()) << "the step shows the re-primed head frame";

    ReleaseControl();
    ExpectEverythingBack();
}

// A host thread changes the window; the view is held between its first two
// calls while the window's thread paints.
TEST_F(PlaybackTest, ANotificationComesWhollyBeforeOrAfterAChangeOfWindow)
{
    const ULONGLONG window = reinterpret_cast<ULONGLONG>(::GetDesktopWindow());
    const size_t callsBefore = view->Calls().size();
    view->BlockIn("SetBackgroundColor");
    HRESULT putResult = E_FAIL;
    HRESULT paintResult = E_FAIL;
    {
        TestThread put([&] { putResult = control->put_WindowHandle(window); });
        ASSERT_TRUE(view->WaitBlocked(kTestBoundMs));
        TestThread paint([&] { paintResult = control->OnPaint(); });
        Sleep(100); // the paint reaches its wait, or the view
        view->Unblock();
        ASSERT_TRUE(put.Join());
        ASSERT_TRUE(paint.Join());
    }
    EXPECT_EQ(S_OK, putResult);
    EXPECT_EQ(S_OK, paintResult);

    std::vector<std::string> ops;
    const std::vector<FakeVideoView::Call> calls = view->Calls();
    for (size_t i = callsBefore; i < calls.size(); ++i)
        ops.push_back(calls[i].op);
    EXPECT_EQ((std::vector<std::string>{"SetWindowHandle", "SetBackgroundColor", "IsValid", "Open", "IsValid",
                                        "OnPaint"}),
              ops);
}

// A pause or a playing seek ends the pass and then restores the position;
// a host reading it meanwhile (a timer on the window's thread) sees the
// position before or after, never the 0.0 that a pass's own end moves to.
TEST_F(PlaybackTest, APauseOrAPlayingSeekNeverShowsThePositionAtZero)
{
    Script(100000, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(Eventually([&] { return Time() > 0.0; }));

    std::atomic<bool> done{false};
    std::atomic<int> zeros{0};
    std::atomic<int> reads{0};
    TestThread reader([&] {
        while (!done.load()) {
            double ms = -1.0;
            control->get_CurrentTime(&ms);
            zeros += ms == 0.0;
            ++reads;
        }
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(S_OK, control->Seek(1000.0 + round));
        ASSERT_EQ(S_OK, control->PausePlay());
        ASSERT_EQ(PlayState::Paused, State());
        ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    }
    done = true;
    ASSERT_TRUE(reader.Join());
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(0, zeros.load()) << "of " << reads.load() << " reads";
    ASSERT_EQ(S_OK, control->StopPlay());
}

} // namespace
