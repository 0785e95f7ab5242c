#pragma once

#include <vector>

#include "tools/zavplay/Presentations.h"

// What one run on one clock showed, against the targets: presentations
// early and late of their due time, late skips, the playback thread's CPU.
struct PacingFigures
{
    const char* clock = "";
    CPresentations::Summary presentations;
    double frameMs = 0.0;        // the clip's frame duration
    double cpuMs = -1.0;         // playback thread, first picture to the end; -1 unknown
    double wallMs = 0.0;         // the same span
    double viewMs = 0.0;         // of which inside the view, wall time
    double viewCpuMs = 0.0;      // and CPU time
    std::vector<double> blitsMs; // each paced present's blit
    long foreignBlits = 0;       // pictures blitted by a third thread
    bool ended = false;          // OnEndPlay came
    // Steady clock: how long after the first picture the pass's clock began
    // (the offsets are measured from the first picture and corrected by it).
    double clockStartMs = 0.0;
};

// Prints the figures; true when the run met every target.
bool PrintPacing(const PacingFigures& figures);
