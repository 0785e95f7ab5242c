/*
 * Prints one run's pacing figures on one clock and judges them against fixed targets. PrintPacing
 * leaves out the first presentation and those without a clock reading, splits the rest into early
 * and late of their due time, and counts late skips from the gaps between start times. It takes
 * the thread's own CPU share as total CPU minus the CPU spent inside the view, and prints blit
 * times. It returns true only when all four targets hold at once.
 */
#include "bench/win/pacing/PacingFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/zavplay/Quantile.h"

namespace {

// Targets: a present lands at most 2.5 ms early by design, 0.5 ms of slack
// beyond; the late side's p99 within 1 ms; the thread's own work within
// 10 % of a core.
constexpr double kEarliestMs = 3.0;
constexpr double kLateP99Ms = 1.0;
constexpr double kOwnCpuShare = 0.10;

// Takes its own copy and sorts it before reading quantiles. After sorting, the last element is the
// maximum; an empty side prints "none".
void PrintSide(const char* name, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("  %-6s none\n", name);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-6s %5zu presentations: median %6.2f  p1 %6.2f  p99 %6.2f  max %6.2f ms\n", name, ms.size(),
                Quantile(ms, 0.5), Quantile(ms, 0.01), Quantile(ms, 0.99), ms.back());
}

// Frames between two presented ones that were never presented: the queue
// skipped them as late (or the source skipped them for it).
int LateSkips(std::vector<double> startsMs, double frameMs)
{
    // Each gap is rounded to whole frames, minus one. For example, with 40 ms frames and starts 0,
    // 40 and 120, the gaps are 1 and 2 frames, giving 1 skip. A gap under half a frame rounds to 0
    // and adds nothing, and fewer than two starts give 0.
    std::sort(startsMs.begin(), startsMs.end());
    int skipped = 0;
    for (size_t i = 1; i < startsMs.size(); ++i)
        skipped += std::max(0, static_cast<int>(std::lround((startsMs[i] - startsMs[i - 1]) / frameMs)) - 1);
    return skipped;
}

} // namespace

bool PrintPacing(const PacingFigures& f)
{
    const CPresentations::Summary& p = f.presentations;
    // The first frame is shown at once when the pass begins, not paced.
    std::vector<double> early, late, all;
    int unclocked = 0;
    // Every presentation whose start equals the earliest start is left out, ties included; with no
    // starts this is 0.
    const double firstMs = p.startsMs.empty() ? 0.0 : *std::min_element(p.startsMs.begin(), p.startsMs.end());
    // Indexes startsMs by each index of offsetsMs, so startsMs must hold at least as many entries.
    for (size_t i = 0; i < p.offsetsMs.size(); ++i) {
        if (p.startsMs[i] == firstMs)
            continue;
        if (std::isnan(p.offsetsMs[i])) {
            ++unclocked;
            continue;
        }
        // Subtracting clockStartMs shifts the offset onto the pass's clock; a negative result
        // means the frame was early.
        const double offsetMs = p.offsetsMs[i] - f.clockStartMs;
        all.push_back(offsetMs);
        (offsetMs < 0.0 ? early : late).push_back(std::fabs(offsetMs));
    }
    const int skips = LateSkips(p.startsMs, f.frameMs);
    std::printf("%s clock: %d frames read, %d presented, %d late skips%s\n", f.clock, p.read, p.presented, skips,
                f.ended ? "" : " (the clip did not end by itself)");
    if (f.clockStartMs > 0.0)
        std::printf("  the pass's clock began %.2f ms after the first picture (from CurrentTime)\n", f.clockStartMs);
    std::printf("  presentation minus due time, the first frame left out (ms)");
    if (unclocked)
        std::printf(", and %d shown while the player was not playing", unclocked);
    std::printf(":\n");
    PrintSide("early", early);
    PrintSide("late", late);
    double lateP99 = 0.0, earliest = 0.0;
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        // The most negative offset, as a positive number of milliseconds early; if every frame was
        // late, this is negative and the early target holds.
        earliest = -all.front();
        // A p99 below zero counts as 0 ms late.
        lateP99 = std::max(0.0, Quantile(all, 0.99));
        std::printf("  all    median %6.2f  p1 %6.2f  p99 %6.2f  min %6.2f  max %6.2f ms\n", Quantile(all, 0.5),
                    Quantile(all, 0.01), Quantile(all, 0.99), all.front(), all.back());
    }
    bool cpuMet = false;
    // A CPU time of -1 means unknown, which leaves cpuMet false, so the targets cannot be met.
    if (f.cpuMs >= 0.0 && f.wallMs > 0.0) {
        const double total = f.cpuMs / f.wallMs;
        const double view = f.viewCpuMs / f.wallMs;
        // For example, 1200 ms of CPU over 10 s of wall time is 12 %; if 400 ms of it is inside
        // the view (4 %), the thread's own share is 8 %, which is within 10 %.
        cpuMet = total - view <= kOwnCpuShare;
        std::printf("  playback thread CPU %.1f %% of a core over %.1f s; inside the view %.1f %% (wall %.1f %%); "
                    "own %.1f %%\n",
                    100.0 * total, f.wallMs / 1000.0, 100.0 * view, 100.0 * f.viewMs / f.wallMs,
                    100.0 * (total - view));
    } else {
        std::printf("  playback thread CPU unknown (no picture from it)\n");
    }
    if (!f.blitsMs.empty()) {
        // The figures are const, so the blit times are sorted in a copy.
        std::vector<double> blits = f.blitsMs;
        std::sort(blits.begin(), blits.end());
        std::printf("  the present's blit onto the primary (after the due-time check): median %.2f  p99 %.2f  "
                    "max %.2f ms\n",
                    Quantile(blits, 0.5), Quantile(blits, 0.99), blits.back());
    }
    if (f.foreignBlits)
        std::printf("  %ld pictures blitted by another thread (left out)\n", f.foreignBlits);
    // A run with no clocked presentation never meets the targets.
    const bool met = !all.empty() && lateP99 <= kLateP99Ms && earliest <= kEarliestMs && skips == 0 && cpuMet;
    std::printf("  targets (late p99 <= %.1f ms, none earlier than %.1f ms, no late skip, own CPU <= %.0f %%): %s\n",
                kLateP99Ms, kEarliestMs, 100.0 * kOwnCpuShare, met ? "met" : "NOT met");
    return met;
}
