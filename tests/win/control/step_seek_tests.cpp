// Frame steps and seeks in a paused run; what a suspended start shows.
#include <cmath>
#include <limits>

#include "tests/win/control/PlaybackFixture.h"

namespace {

// Walks every recorded source call and keeps the ms of the last one named SeekVideo, so a later
// seek overrides an earlier one; it returns -1.0 when no such call was recorded.
double LastSeekVideo(FakeSampleSource& source)
{
    double ms = -1.0;
    for (const FakeSampleSource::Call& call : source.Calls())
        if (call.name == "SeekVideo")
            ms = call.ms;
    return ms;
}

// A suspended start shows frame 0 but leaves it queued, so the first NextFrame shows frame 0 again
// at time 0, the second reaches frame 1 at kFrameMs, and PrevFrame returns to frame 0.
TEST_F(PlaybackTest, SuspendedStartLeavesItsFrameQueued)
{
    Script(100, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    EXPECT_EQ(std::vector<int>{0}, view->Shown());
    EXPECT_EQ(S_OK, control->NextFrame());
    EXPECT_EQ((std::vector<int>{0, 0}), view->Shown()) << "the same frame once more";
    EXPECT_EQ(0.0, Time());
    EXPECT_EQ(S_OK, control->NextFrame());
    EXPECT_EQ((std::vector<int>{0, 0, 1}), view->Shown());
    EXPECT_EQ(kFrameMs, Time());
    EXPECT_EQ(S_OK, control->PrevFrame());
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), view->Shown());
    EXPECT_EQ(0.0, Time());
    // Only the start's state change is recorded; the three steps added nothing after it.
    EXPECT_EQ(std::vector<DISPID>{kDispOnChangeState}, EventsAfter(1)) << "steps post nothing";
}

// One row: the stream's frame rate and the step back from 1000 ms that PrevFrame must ask the
// source for.
struct RateCase
{
    double fps;
    double stepMs;
};

class FrameRateTest : public PlaybackTest, public ::testing::WithParamInterface<RateCase> {};

// PrevFrame steps back one frame of the stream's rate; above 80 frames per
// second, and for a rate that is not a number, of 30.
TEST_P(FrameRateTest, PrevFrameStepsOneFrameOfTheStreamRate)
{
    // The third Script argument sets the rate: at 25 fps the step is 1000 / 25 = 40 ms, so the
    // seek goes to 960; at 80 it is 12.5 ms, so 80 itself is still honoured; at 100 the 30 fps
    // step gives about 966.67.
    Script(100, 0, GetParam().fps);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    ASSERT_EQ(S_OK, control->Seek(1000.0));
    ASSERT_EQ(1000.0, Time());
    EXPECT_EQ(S_OK, control->PrevFrame());
    // EXPECT_DOUBLE_EQ because 1000 / 30 has no exact double.
    EXPECT_DOUBLE_EQ(1000.0 - GetParam().stepMs, LastSeekVideo(*source));
    // A rate that is not a number must not reach the reported time.
    EXPECT_FALSE(std::isnan(Time()));
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest,
                         ::testing::Values(RateCase{25.0, 40.0}, RateCase{80.0, 12.5}, RateCase{100.0, 1000.0 / 30.0},
                                           RateCase{std::numeric_limits<double>::quiet_NaN(), 1000.0 / 30.0}));

struct SeekCase
{
    bool seekable;
    double time;
    double expected; // NaN: nothing happens
};

class SeekTest : public PlaybackTest, public ::testing::WithParamInterface<SeekCase> {};

// From frame 1 a seekable source lands 30 and 49.99 on 0 and keeps 50 and 2000; an unseekable one
// honours only 0; NaN and +infinity never move, while -infinity lands on 0 only when seekable.
TEST_P(SeekTest, PausedSeekGoesWhereTheSourceAllows)
{
    const SeekCase& c = GetParam();
    Script(100, 0);
    source->SetSeekable(c.seekable);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    ASSERT_EQ(S_OK, control->NextFrame()); // at frame 0, time 0
    ASSERT_EQ(S_OK, control->NextFrame()); // at frame 1
    // Counted before the seek so the no-op rows can prove that no new SeekVideo call was made.
    const int seeksBefore = source->CountCalls("SeekVideo");
    EXPECT_EQ(S_OK, control->Seek(c.time));
    if (std::isnan(c.expected)) {
        EXPECT_EQ(kFrameMs, Time());
        EXPECT_EQ(seeksBefore, source->CountCalls("SeekVideo"));
        EXPECT_EQ((std::vector<int>{0, 0, 1}), view->Shown());
    } else {
        EXPECT_EQ(c.expected, Time());
        EXPECT_EQ(c.expected, LastSeekVideo(*source));
        // The shown index is the expected time divided by kFrameMs and truncated to an int.
        EXPECT_EQ(static_cast<int>(c.expected / kFrameMs), view->Shown().back());
    }
    EXPECT_EQ(PlayState::Paused, State());
}

constexpr double kNothing = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Table, SeekTest,
                         ::testing::Values(SeekCase{true, 30.0, 0.0}, SeekCase{true, 49.99, 0.0},
                                           SeekCase{true, 50.0, 50.0}, SeekCase{true, 2000.0, 2000.0},
                                           SeekCase{false, 30.0, kNothing}, SeekCase{false, 0.0, 0.0},
                                           SeekCase{true, std::numeric_limits<double>::quiet_NaN(), kNothing},
                                           SeekCase{true, std::numeric_limits<double>::infinity(), kNothing},
                                           SeekCase{true, -std::numeric_limits<double>::infinity(), 0.0},
                                           SeekCase{false, -std::numeric_limits<double>::infinity(), kNothing},
                                           SeekCase{false, std::numeric_limits<double>::infinity(), kNothing},
                                           SeekCase{false, std::numeric_limits<double>::quiet_NaN(), kNothing}));

// Three frames: playing to the end posts two state changes and OnEndPlay and resets the time to 0,
// so the second start replays frames 0, 1 and 2.
TEST_F(PlaybackTest, AfterTheEndOfTheMediaStartPlaysFromTheStart)
{
    Script(3, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState, kDispOnEndPlay}), EventsAfter(3));
    EXPECT_EQ(0.0, Time());
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState, kDispOnEndPlay, kDispOnChangeState,
                                   kDispOnChangeState, kDispOnEndPlay}),
              EventsAfter(6));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2}), view->Shown());
}

// Five video and five audio samples, with an audio format override handed to the control before
// the start.
TEST_F(PlaybackTest, FreshStartHandsTheFormatsOver)
{
    Script(5, 5);
    FakeAudioFormat* override = FakeAudioFormat::Create(live);
    ControlTestAccess::SetFormatOverrides(*Impl(control), nullptr, override);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    // The source gets the override before it is set to 16 bits.
    double bitsAtSource = -1.0;
    // For SetAudioFormat calls the ms field carries the bit count; the last such call wins.
    for (const FakeSampleSource::Call& call : source->Calls())
        if (call.name == "SetAudioFormat")
            bitsAtSource = call.ms;
    EXPECT_EQ(8.0, bitsAtSource);
    EXPECT_EQ(16, override->Bits());
    EXPECT_EQ(std::vector<int>{16}, player->FormatBits());
    EXPECT_EQ(1, view->Count("Open"));
    EXPECT_NE(nullptr, view->LastFormat()) << "the stream's format";
    EXPECT_EQ(S_OK, control->StopPlay());
    // The overrides are cleared before the test drops its own reference to the fake.
    ControlTestAccess::SetFormatOverrides(*Impl(control), nullptr, nullptr);
    override->Release();
}

// With no video, steps still return S_OK and show nothing, while a seek moves the time to 500.
TEST_F(PlaybackTest, AudioOnlyRunStepsNothing)
{
    Script(0, 20);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
    EXPECT_EQ(S_OK, control->NextFrame());
    EXPECT_EQ(S_OK, control->PrevFrame());
    EXPECT_EQ(S_OK, control->Seek(500.0));
    EXPECT_EQ(500.0, Time());
    EXPECT_TRUE(view->Shown().empty());
}

} // namespace
