// The precise wait's choice of step, and the steps a whole wait takes.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/WaitStep.h"

namespace {

using Kind = CWaitStep::Kind;

struct StepCase
{
    double remainingMs;
    Kind kind;
    double stepMs;
};

class WaitStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(WaitStepTest, ChoosesByWhatRemains)
{
    const StepCase& c = GetParam();
    const CWaitStep step = CWaitStep::Next(c.remainingMs);
    EXPECT_EQ(c.kind, step.kind) << "remaining " << c.remainingMs;
    EXPECT_DOUBLE_EQ(c.stepMs, step.ms) << "remaining " << c.remainingMs;
}

// Boundaries traced: Done below 2.5 ms and for zero, negative or NaN remainders; Fine from 2.5 to
// just under 80 ms, asking for the whole remainder; Coarse from 80 ms on, infinity included,
// asking for 50 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, WaitStepTest,
    ::testing::Values(StepCase{2.4, Kind::Done, 0.0}, StepCase{2.4999, Kind::Done, 0.0},
                      StepCase{2.5, Kind::Fine, 2.5}, StepCase{0.0, Kind::Done, 0.0},
                      StepCase{-30.0, Kind::Done, 0.0},
                      StepCase{std::numeric_limits<double>::quiet_NaN(), Kind::Done, 0.0},
                      StepCase{79.9, Kind::Fine, 79.9}, StepCase{80.0, Kind::Coarse, 50.0},
                      StepCase{std::numeric_limits<double>::infinity(), Kind::Coarse, 50.0}));

// Runs a whole wait as the playback thread does, with steps that take
// exactly as long as asked.
std::vector<CWaitStep> StepsOf(double ms)
{
    std::vector<CWaitStep> steps;
    double elapsed = 0.0;
    // Each later step is chosen from the remainder ms - elapsed, so a Coarse step shrinks the next
    // remainder by exactly 50 ms.
    for (CWaitStep step = CWaitStep::Next(ms); step.kind != Kind::Done;
         step = CWaitStep::Next(ms - elapsed)) {
        steps.push_back(step);
        elapsed += step.ms;
    }
    return steps;
}

// Traced: three Coarse 50 ms steps leave 150, 100 and then 50; 50 is below 80, so a Fine 50 ms
// step follows and leaves 0, which is Done.
TEST(WaitStepTest, TwoHundredMillisecondsSleepThreeTimesThenTheTimer)
{
    const std::vector<CWaitStep> steps = StepsOf(200.0);
    ASSERT_EQ(4u, steps.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Kind::Coarse, steps[i].kind);
    EXPECT_EQ(Kind::Fine, steps[3].kind);
    EXPECT_DOUBLE_EQ(50.0, steps[3].ms);
    EXPECT_TRUE(StepsOf(2.4).empty());
}

TEST(WaitStepTest, TimerAndSleepUnits)
{
    // 12.34567 ms is 123456.7 units of 100 ns; truncated to 123456 and negated, the form a
    // waitable timer reads as a relative due time.
    EXPECT_EQ(-123456, (CWaitStep{Kind::Fine, 12.34567}).TimerDueTime()) << "100 ns units, truncated";
    EXPECT_EQ(3ul, (CWaitStep{Kind::Fine, 2.5}).SleepMs()) << "halves away from zero";
    EXPECT_EQ(49ul, (CWaitStep{Kind::Fine, 49.4}).SleepMs());
    EXPECT_EQ(50ul, CWaitStep::Next(200.0).SleepMs());
}

} // namespace
