#pragma once

#include <cmath>

// One step of the playback thread's precise wait, chosen from what remains:
// coarse 50 ms sleeps while 80 ms or more remain, the waitable timer (or a
// sleep to the nearest millisecond without one) for the rest, and done as
// soon as less than 2.5 ms remain. A present so lands at most about 2.5 ms
// early. Nothing here sleeps: the caller does what the step says.
struct CWaitStep
{
    enum class Kind { Done, Coarse, Fine };

    static constexpr double kCoarseMs = 50.0;
    static constexpr double kFineBelowMs = 80.0;
    static constexpr double kDoneBelowMs = 2.5;

    Kind kind;
    double ms; // how long this step waits

    // NaN counts as nothing left; so does anything the nearest-integer rule
    // rounds to 2 or less (below 2.5).
    static CWaitStep Next(double remainingMs)
    {
        if (!(remainingMs >= kDoneBelowMs))
            return {Kind::Done, 0.0};
        if (remainingMs < kFineBelowMs)
            return {Kind::Fine, remainingMs};
        return {Kind::Coarse, kCoarseMs};
    }

    // The fine step on the waitable timer: a relative due time in 100 ns
    // units (negative), truncated.
    long long TimerDueTime() const { return -static_cast<long long>(std::trunc(ms * 10000.0)); }
    // The fine step without a timer, and the coarse step: whole milliseconds.
    unsigned long SleepMs() const { return static_cast<unsigned long>(std::lround(ms)); }
};
