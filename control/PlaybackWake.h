#pragma once

#include "engine/MediaQueue.h"

// What the playback thread does after its wait for a wake.
enum class WakeAction { Pass, Repair, Idle };

// A wake starts a pass. A time-out with the state left at playing while no
// pass runs (a pass that ended before its starter set the state) is
// repaired to paused, unless a wake arrived just as the wait timed out:
// wakePending is asked only then, since asking takes the wake.
template <class WakePending>
WakeAction DecideWake(bool timedOut, PlayState state, WakePending wakePending)
{
    if (!timedOut)
        return WakeAction::Pass;
    if (state != PlayState::Playing)
        return WakeAction::Idle;
    return wakePending() ? WakeAction::Pass : WakeAction::Repair;
}
