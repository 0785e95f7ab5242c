#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "BlitWatch.h"
#include "Presentations.h"

// Which thread presents, and what it spends: the control's playback thread
// is the one thread other than the host's that prepares frames and blits
// them onto the primary surface. It is watched through the source wrapper
// and the DirectDraw watch; the host thread's own blits (paint) are left
// out. The callbacks run on the thread that draws.
//
// A paced frame counts as presented when the control's present reaches
// DirectDraw (its blit begins): how long Wine then takes to blit is the
// view's work, reported apart. The first frame, shown at once when the pass
// begins and before the pass's clock starts, counts when its blit ends.
class CPlaybackThreadWatch
{
public:
    // Both outlive the watch; presentations gets the playback thread's
    // pictures only.
    explicit CPlaybackThreadWatch(CPresentations& presentations);
    ~CPlaybackThreadWatch();
    CPlaybackThreadWatch(const CPlaybackThreadWatch&) = delete;
    CPlaybackThreadWatch& operator=(const CPlaybackThreadWatch&) = delete;

    // The DirectDraw watch's callbacks for this watch (one watch per process
    // may be installed; Watch points it at this object).
    static std::atomic<CPlaybackThreadWatch*> s_current;
    static SurfaceCalls Calls();

    // The playback thread's CPU time and the wall time, from its first
    // picture until now; false before the first picture.
    bool CpuSinceFirstPicture(double& cpuMs, double& wallMs) const;
    // Time the playback thread spent inside the view's prepare (from the
    // frame's first plane read to the unlock of the surface it converted
    // into) and present (the blit onto the primary surface): wall time, and
    // the thread's CPU time (the sum of many readings of a coarse counter).
    double ViewMs() const { return m_viewMs; }
    double ViewCpuMs() const { return m_viewCpuMs; }
    // Each paced present's blit, ms.
    const std::vector<double>& BlitsMs() const { return m_blitsMs; }
    long ForeignBlits() const { return m_nForeignBlits.load(); }

private:
    static void OnPrepare(void*);
    static void OnUnlocked(void*);
    static void OnPresenting(void*);
    static void OnShown(void*);
    bool OnPlaybackThread();
    static double NowMs();
public:
    static double CpuMs(HANDLE thread);

private:

    CPresentations& m_presentations;
    const DWORD m_hostThread;
    std::atomic<DWORD> m_playbackThread{0};
    std::atomic<long> m_nForeignBlits{0};
    // Written by the playback thread; read by the host once it has ended.
    double m_prepareStartMs = -1.0;
    double m_prepareStartCpuMs = 0.0;
    double m_presentStartMs = 0.0;
    double m_presentStartCpuMs = 0.0;
    double m_viewMs = 0.0;
    double m_viewCpuMs = 0.0;
    std::vector<double> m_blitsMs;
    // Set on the playback thread's first picture, then read-only.
    std::atomic<HANDLE> m_hThread{nullptr};
    double m_firstCpuMs = 0.0;
    double m_firstWallMs = 0.0;
};
