/*
 * Prints a run's Report to stdout as "zavplay:" lines. They give the events received and the timer
 * count, then the frame counts and, when presentations were watched, the spread of offsets, then
 * the CurrentTime readings.
 */
#include "tools/zavplay/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "tools/zavplay/Quantile.h"

void PrintReport(const Report& report)
{
    std::printf("zavplay: events:");
    for (const std::string& event : report.events)
        std::printf(" %s", event.c_str());
    // Prints " none" when no event arrived, so the line never ends at the colon.
    std::printf("%s; OnTimer %ld times\n", report.events.empty() ? " none" : "", report.timers);

    const CPresentations::Summary& p = report.presentations;
    if (!report.presentationsWatched) {
        std::printf("zavplay: frames read %d; presentations not watched for this view\n", p.read);
    } else {
        std::printf("zavplay: frames presented %d, skipped %d (read %d)\n", p.presented, p.skipped, p.read);
        std::vector<double> sorted;
        // NaN offsets, from frames shown while the audio player was not playing, are dropped
        // before sorting; if all are NaN, the statistics line is left out.
        std::copy_if(p.offsetsMs.begin(), p.offsetsMs.end(), std::back_inserter(sorted),
                     [](double ms) { return !std::isnan(ms); });
        std::sort(sorted.begin(), sorted.end());
        if (!sorted.empty()) {
            // The median and p99 use nearest rank; for example, with 200 sorted offsets, p99 is
            // the 198th value.
            std::printf("zavplay: presentation minus due time on the %s clock: median %.1f ms, p99 %.1f ms, "
                        "max %.1f ms, min %.1f ms\n",
                        p.audioClock ? "audio" : "steady", Quantile(sorted, 0.5), Quantile(sorted, 0.99),
                        sorted.back(), sorted.front());
        }
    }
    std::printf("zavplay: CurrentTime last seen playing %.1f ms of %.1f ms; %.1f ms when stopped%s\n",
                report.lastPlayingMs, report.lengthMs, report.finalMs,
                report.ended ? " (after the end of the media)" : "");
    // Flushed so the report reaches a reader of the output at once.
    std::fflush(stdout);
}
