// The hand-off between the host's threads, the playback thread and the
// player's thread: what races must never leave behind, and the player's
// start and stop around each pass.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "resources/InterfaceCodes.h"
#include "tests/win/control/PlaybackFixture.h"
#include "tests/win/fakes/FakeCmdParams.h"
#include "tests/win/support/TestThread.h"

namespace {

// A player that fires its played-out event under its own lock, the lock
// its AddSample and Start take, while the queue feeds it: a clip with a
// sound shorter than its video plays to its end and StopPlay returns.
TEST_F(PlaybackTest, PlayerFiringUnderItsOwnLockDoesNotDeadlockThePass)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The sound's chunks are all read (its end known) while the pass
        // still hands them over.
        Script(12, 8);
        player->FirePlayedOutUnderLock(ControlTestAccess::AudioSink(*Impl(control)));
        ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
        EXPECT_TRUE(Eventually([&] { return sink.Count(kDispOnEndPlay) == static_cast<size_t>(round + 1); }))
            << "the pass never ended";
        TestThread stop([&] { control->StopPlay(); });
        const bool returned = stop.Join();
        player->StopFiring();
        ASSERT_TRUE(returned) << "StopPlay did not return";
        EXPECT_EQ(PlayState::Stopped, State());
    }
}

struct PassCase
{
    const char* name;
    int frames, chunks;
    // What ends the first pass, once a frame is shown; none: its end.
    std::function<void(ITarvex5*)> end;
    int starts; // IQuenda5::Start calls once the control is at rest
    int passes; // passes run, each with one IQuenda5::Stop
};

class PlayerPerPassTest : public PlaybackTest, public ::testing::WithParamInterface<PassCase>
{};

TEST_P(PlayerPerPassTest, EveryPassStopsThePlayerAndOneWithSoundStartsItOnce)
{
    const PassCase& c = GetParam();
    Script(c.frames, c.chunks);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    if (c.end) {
        ASSERT_TRUE(WaitShown(2));
        c.end(control);
    }
    // At rest: every pass has posted its end (an event 2 of its own).
    ASSERT_TRUE(Eventually([&] { return player->Stops() >= c.passes && State() != PlayState::Playing; }));
    EventsAfter(0);
    EXPECT_EQ(c.passes, player->Stops());
    EXPECT_EQ(c.starts, player->Starts());
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerPerPassTest,
                         ::testing::Values(PassCase{"PausePlay", 200, 200, [](ITarvex5* c) { c->PausePlay(); }, 1, 1},
                                           PassCase{"StopPlay", 200, 200, [](ITarvex5* c) { c->StopPlay(); }, 1, 1},
                                           PassCase{"SoundEndsFirst", 5, 3, nullptr, 1, 1},
                                           // The seek leaves two frames: the second pass ends by itself.
                                           PassCase{"SeekWhilePlaying", 200, 200, [](ITarvex5* c) { c->Seek(7920.0); },
                                                    2, 2},
                                           PassCase{"VideoOnly", 5, 0, nullptr, 0, 1},
                                           PassCase{"VideoEndsBeforeTheSound", 3, 200, nullptr, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A resumed pass with sound counts from the paused position: the clock is
// that position plus the player's own position since its new start.
TEST_F(PlaybackTest, ResumeWithSoundAddsThePlayersPositionToThePausedPosition)
{
    Script(400, 400);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(Eventually([&] { return player->Starts() == 1; }));
    player->Consume(1000.0);
    ASSERT_TRUE(Eventually([&] { return Time() >= 1000.0; }));
    ASSERT_EQ(S_OK, control->PausePlay());
    const double paused = Time();
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(Eventually([&] { return player->Starts() == 2; }));
    player->Consume(500.0);
    EXPECT_TRUE(Eventually([&] { return Time() == paused + 500.0; })) << Time() << " after a pause at " << paused;
    ASSERT_EQ(S_OK, control->StopPlay());
}

// Operation 202 without a source succeeds and leaves "Invalid argument."
// as the thread's error.
TEST_F(PlaybackTest, Operation202WithoutASourceReportsOnTheThread)
{
    ControlTestAccess::SetSource(*Impl(control), nullptr);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(S_OK, control->SendCommandEx(202, nullptr, nullptr));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_STREQ(L"Invalid argument.", text);
    SysFreeString(text);
    info->Release();
    EXPECT_EQ(PlayState::Stopped, State());
}

// Operation 202 from paused plays on from its own position (0.0 when none
// is given), before or after the paused one: its frame first, then the ones
// after it, with the position moving on from there on the steady clock.
struct ResumeCase
{
    const char* name;
    std::optional<double> position; // "SetSeekPosition", if given
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class Operation202ResumeTest : public PlaybackTest, public ::testing::WithParamInterface<ResumeCase>
{};

TEST_P(Operation202ResumeTest, PlaysOnFromItsOwnPosition)
{
    // Frames long enough that a loaded machine skips none.
    constexpr double kLongFrameMs = 300.0;
    constexpr double kPausedMs = 3000.0;
    // The tick count's granularity, between the command and a reading.
    constexpr double kTickSlackMs = 100.0;
    const ResumeCase& c = GetParam();
    Script(100, 0);
    source->SetVideo(100, 0.0, kLongFrameMs);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    ASSERT_EQ(S_OK, control->Seek(kPausedMs));
    ASSERT_EQ(kPausedMs, Time());
    const size_t before = view->Shown().size();

    std::map<std::wstring, FakeCmdParams::Value> values;
    if (c.position)
        values.emplace(L"SetSeekPosition", *c.position);
    FakeCmdParams* params = FakeCmdParams::Create(values, live);
    const ULONGLONG commandTick = GetTickCount64();
    EXPECT_EQ(S_OK, control->SendCommandEx(202, params, nullptr));
    params->Release();
    const double fromMs = c.position.value_or(0.0);
    // The steady clock runs from the command's position, never faster than
    // the time since the command.
    const auto expectPlayedOnFromCommand = [&](double positionMs, double leastMs) {
        EXPECT_GE(positionMs, fromMs + leastMs);
        EXPECT_LE(positionMs, fromMs + static_cast<double>(GetTickCount64() - commandTick) + kTickSlackMs);
    };
    {
        SCOPED_TRACE("right after the command");
        expectPlayedOnFromCommand(Time(), 0.0);
    }

    ASSERT_TRUE(WaitShown(before + 3));
    {
        // The third frame is presented once the second one's time is past.
        SCOPED_TRACE("three frames on");
        expectPlayedOnFromCommand(Time(), kLongFrameMs / 2);
    }
    const int first = static_cast<int>(fromMs / kLongFrameMs);
    const std::vector<int> shown = view->Shown();
    EXPECT_EQ((std::vector<int>{first, first + 1, first + 2}),
              std::vector<int>(shown.begin() + static_cast<std::ptrdiff_t>(before),
                               shown.begin() + static_cast<std::ptrdiff_t>(before) + 3));
    ASSERT_EQ(S_OK, control->StopPlay());
}

INSTANTIATE_TEST_SUITE_P(Table, Operation202ResumeTest,
                         ::testing::Values(ResumeCase{"BeforeThePausedPosition", 900.0},
                                           ResumeCase{"AfterThePausedPosition", 6000.0},
                                           ResumeCase{"NoPositionGoesToZero", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The view gets the host's format at a fresh start; the frame rate, which
// gives PrevFrame its step, comes from the stream's format.
TEST_F(PlaybackTest, VideoFormatOverrideGoesToTheViewAndTheRateComesFromTheStream)
{
    Script(100, 0, 25.0);
    FakeVideoFormat* override = FakeVideoFormat::WithRate(10.0, live);
    ControlTestAccess::SetFormatOverrides(*Impl(control), override, nullptr);
    override->Release();
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IVideoFormat*>(override)), view->LastFormat());
    ASSERT_EQ(S_OK, control->Seek(200.0));
    ASSERT_EQ(S_OK, control->PrevFrame());
    EXPECT_EQ(160.0, Time()) << "a step of 1000 / 25 ms";
}

// A source whose video stream has no frames: the pass ends by itself, and
// the state after its events is 2, for good.
TEST_F(PlaybackTest, PassThatEndsAtOnceLeavesThePausedStateInPlace)
{
    Script(1, 0);
    source->RefuseVideoAt(0); // the one object read is no frame
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
        ASSERT_TRUE(Eventually([&] { return sink.Count(kDispOnEndPlay) == static_cast<size_t>(round + 1); }));
        for (int look = 0; look < 20; ++look) {
            ASSERT_EQ(PlayState::Paused, State());
            Sleep(10);
        }
    }
    const std::vector<DISPID> events = Events();
    for (size_t i = 0; i + 2 < events.size(); i += 3)
        EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState, kDispOnEndPlay}),
                  std::vector<DISPID>(events.begin() + i, events.begin() + i + 3));
}

// Once a stop has won, a pause or a seek racing with it changes nothing:
// the control rests stopped at 0.0, and starts again.
struct RaceCase
{
    const char* name;
    std::function<HRESULT(ITarvex5*)> other;
};

class StopRaceTest : public PlaybackTest, public ::testing::WithParamInterface<RaceCase>
{};

TEST_P(StopRaceTest, StopWinsOverARacingPauseOrSeek)
{
    const RaceCase& c = GetParam();
    Script(100000, 0);
    source->SetVideo(100000, 0.0, 10.0);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const size_t shown = view->Shown().size();
        ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
        ASSERT_TRUE(Eventually([&] { return view->Shown().size() > shown + 1; }));
        HRESULT otherResult = E_FAIL;
        TestThread other([&] { otherResult = c.other(control); });
        Sleep(round * 3 % 36);
        TestThread stop([&] { control->StopPlay(); });
        ASSERT_TRUE(other.Join());
        ASSERT_TRUE(stop.Join());
        EXPECT_EQ(S_OK, otherResult) << "a result the stop made";
        EXPECT_EQ(PlayState::Stopped, State());
        EXPECT_EQ(0.0, Time());
    }
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    EXPECT_EQ(PlayState::Playing, State());
    ASSERT_EQ(S_OK, control->StopPlay());
}

INSTANTIATE_TEST_SUITE_P(Table, StopRaceTest,
                         ::testing::Values(RaceCase{"PausePlay", [](ITarvex5* c) { return c->PausePlay(); }},
                                           RaceCase{"Seek", [](ITarvex5* c) { return c->Seek(500.0); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
