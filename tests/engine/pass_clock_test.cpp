// The pass's clock rules, driven with readings chosen by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/PassClock.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kStartNs = 7'000'000'000; // any steady reading

std::int64_t At(double msAfterStart) { return kStartNs + static_cast<std::int64_t>(std::llround(msAfterStart * 1e6)); }

struct FrameCase
{
    double clockMs;
    std::optional<FrameTimes> head;
    FrameAction::Kind kind;
    double skipMs;
};

class DecideFrameTest : public ::testing::TestWithParam<FrameCase>
{};

// A head three or more of its durations behind the clock is skipped up to
// the clock; no head holds the last frame.
TEST_P(DecideFrameTest, ShowSkipOrHold)
{
    const FrameCase& c = GetParam();
    const FrameAction action = CPassClock::DecideFrame(c.clockMs, c.head);
    std::ostringstream row;
    row << "clock " << c.clockMs;
    if (c.head)
        row << " start " << c.head->startMs << " duration " << c.head->durationMs;
    EXPECT_EQ(c.kind, action.kind) << row.str();
    if (c.kind == FrameAction::Kind::Skip)
        EXPECT_EQ(c.skipMs, action.skipMs) << row.str();
}

using K = FrameAction::Kind;

INSTANTIATE_TEST_SUITE_P(
    Table, DecideFrameTest,
    ::testing::Values(FrameCase{120.0, FrameTimes{0.0, 40.0}, K::Skip, 120.0}, // exactly three
                      FrameCase{119.999, FrameTimes{0.0, 40.0}, K::Show, 0.0}, // a little less
                      FrameCase{1120.0, FrameTimes{1000.0, 40.0}, K::Skip, 120.0},
                      FrameCase{500.0, FrameTimes{1000.0, 40.0}, K::Show, 0.0}, // early
                      FrameCase{10.0, FrameTimes{10.0, 0.0}, K::Skip, 0.0},     // no duration: due is late
                      FrameCase{kNaN, FrameTimes{0.0, 40.0}, K::Show, 0.0},
                      FrameCase{100.0, FrameTimes{kNaN, 40.0}, K::Show, 0.0},
                      FrameCase{100.0, FrameTimes{0.0, kNaN}, K::Show, 0.0},
                      FrameCase{kInf, FrameTimes{0.0, 40.0}, K::Skip, kInf},
                      FrameCase{100.0, std::nullopt, K::Hold, 0.0}, FrameCase{kNaN, std::nullopt, K::Hold, 0.0}));

TEST(PassClockTest, SteadyClockCountsFromThePassStart)
{
    CPassClock clock(CPassClock::Mode::Steady, 1000.0, 1000.0, kStartNs);
    const CPassClock::Due due = clock.BeforeWait(1040.0, 555.0 /* ignored */, At(20.0));
    EXPECT_DOUBLE_EQ(20.0, due.delayMs);
    ASSERT_TRUE(due.positionMs);
    EXPECT_DOUBLE_EQ(1020.0, *due.positionMs);
    EXPECT_FALSE(clock.AsksAudioAfterPresent());
    EXPECT_DOUBLE_EQ(1041.5, clock.AfterPresent(std::nullopt, At(41.5)));
    // A frame already past due gives a negative delay.
    EXPECT_DOUBLE_EQ(-10.0, clock.BeforeWait(1050.0, std::nullopt, At(60.0)).delayMs);
}

TEST(PassClockTest, AudioClockFollowsThePlayer)
{
    CPassClock clock(CPassClock::Mode::Audio, 300.0, 300.0, kStartNs);
    const CPassClock::Due due = clock.BeforeWait(520.0, 500.0, At(5.0));
    EXPECT_DOUBLE_EQ(20.0, due.delayMs);
    ASSERT_TRUE(due.positionMs);
    EXPECT_DOUBLE_EQ(500.0, *due.positionMs);
    EXPECT_TRUE(clock.AsksAudioAfterPresent());
    EXPECT_DOUBLE_EQ(521.0, clock.AfterPresent(521.0, At(26.0)));
}

TEST(PassClockTest, FailedAudioClockGoesOnFromTheLastPresent)
{
    // The audio clock does not answer for the first frame: the delay counts
    // from the position at the pass start by the steady time since.
    CPassClock clock(CPassClock::Mode::Audio, 0.0, 400.0, kStartNs);
    const CPassClock::Due due = clock.BeforeWait(450.0, std::nullopt, At(30.0));
    EXPECT_DOUBLE_EQ(20.0, due.delayMs);
    EXPECT_FALSE(due.positionMs) << "the position is left as it was";
    EXPECT_FALSE(clock.AsksAudioAfterPresent());
    EXPECT_DOUBLE_EQ(451.0, clock.AfterPresent(std::nullopt, At(51.0)));

    // It answers again for the next frame and takes over.
    EXPECT_DOUBLE_EQ(10.0, clock.BeforeWait(480.0, 470.0, At(60.0)).delayMs);
    EXPECT_TRUE(clock.AsksAudioAfterPresent());
    // It fails after this present: the reference (451 at 51 ms) goes on.
    EXPECT_DOUBLE_EQ(451.0 + 30.0, clock.AfterPresent(std::nullopt, At(81.0)));
}

TEST(PassClockTest, LastFrameIsHeldForItsDurationFromItsPresent)
{
    CPassClock clock(CPassClock::Mode::Steady, 0.0, 0.0, kStartNs);
    // No paced frame yet: counted from the pass start.
    EXPECT_DOUBLE_EQ(25.0, clock.HoldMs(40.0, At(15.0)));
    clock.AfterPresent(std::nullopt, At(100.0));
    EXPECT_DOUBLE_EQ(30.0, clock.HoldMs(40.0, At(110.0)));
    EXPECT_DOUBLE_EQ(-20.0, clock.HoldMs(40.0, At(160.0)));
}

struct StillCase
{
    double positionMs, lastPositionMs;
    bool still;
};

class StillTest : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillTest, PositionAboveZeroThatDidNotMove)
{
    const StillCase& c = GetParam();
    EXPECT_EQ(c.still, CPassClock::IsStill(c.positionMs, c.lastPositionMs))
        << c.positionMs << " after " << c.lastPositionMs;
}

INSTANTIATE_TEST_SUITE_P(Table, StillTest,
                         ::testing::Values(StillCase{100.0, 100.0, true}, StillCase{100.0, 100.009, true},
                                           StillCase{100.0, 99.99, false}, StillCase{0.0, 0.0, false},
                                           StillCase{100.0, -1.0, false}, StillCase{kNaN, 100.0, false},
                                           StillCase{100.0, kNaN, false}));

TEST(PassClockTest, PlayedOutNeedsEveryConditionAtOnce)
{
    EXPECT_TRUE(CPassClock::IsPlayedOut(12, 12, true, 0));
    EXPECT_FALSE(CPassClock::IsPlayedOut(12, 11, true, 0)) << "a chunk still playing";
    EXPECT_FALSE(CPassClock::IsPlayedOut(12, 12, false, 0)) << "the source has more";
    EXPECT_FALSE(CPassClock::IsPlayedOut(12, 12, true, 1)) << "a chunk still queued";
}

} // namespace
