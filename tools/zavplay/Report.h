#pragma once

#include <string>
#include <vector>

#include "tools/zavplay/Presentations.h"

// What the host prints at the end of a run.
struct Report
{
    std::vector<std::string> events; // in the order received
    long timers = 0;                 // OnTimer calls
    CPresentations::Summary presentations;
    bool presentationsWatched = false; // a DirectDraw view: its blits were seen
    double lastPlayingMs = -1.0;       // CurrentTime last read while playing
    double finalMs = 0.0;              // CurrentTime when the host stopped
    double lengthMs = 0.0;             // what was to be played
    bool ended = false;                // OnEndPlay arrived
};

void PrintReport(const Report& report);
