#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "tools/zavplay/BlitWatch.h"
#include "tools/zavplay/Presentations.h"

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

    // The DirectDraw watch's callbacks, for the process: they reach the
    // watch that exists now (one at a time).
    static SurfaceCalls Calls();
    // The steady clock the figures are read on, and a thread's CPU time (ms).
    static double NowMs();
    static double CpuMs(HANDLE thread);

    // The playback thread's CPU time and the wall time, from its first
    // picture until now; false before the first picture.
    bool CpuSinceFirstPicture(double& cpuMs, double& wallMs) const;
    // When the first picture was shown (the steady clock's anchor), on the
    // same clock as NowMs; 0 before it.
    double FirstPictureMs() const { return m_hThread.load() ? m_firstWallMs : 0.0; }
    // Time the playback thread spent inside the view's prepare (from the
    // frame's first plane read to the unlock of the surface it converted
    // into) and present (the blit onto the primary surface): wall time, and
    // the thread's CPU time. A reading of a thread's CPU time is coarse and
    // costly under Wine, so it is read around every kCpuSampleEvery-th
    // frame only, and its share of the wall time there scales the rest.
    double ViewMs() const { return m_viewMs; }
    double ViewCpuMs() const { return m_sampledWallMs > 0.0 ? m_viewMs * m_sampledCpuMs / m_sampledWallMs : 0.0; }
    // Each paced present's blit, ms.
    const std::vector<double>& BlitsMs() const { return m_blitsMs; }
    long ForeignBlits() const { return m_nForeignBlits.load(); }

private:
    static void OnPrepare(void*);
    static void OnUnlocked(void*);
    static void OnPresenting(void*);
    static void OnShown(void*);
    bool OnPlaybackThread();
    // Adds a span inside the view that began at startMs (CPU startCpuMs).
    void AddView(double startMs, double startCpuMs);

    static std::atomic<CPlaybackThreadWatch*> s_current;
    CPresentations& m_presentations;
    const DWORD m_hostThread;
    std::atomic<DWORD> m_playbackThread{0};
    std::atomic<long> m_nForeignBlits{0};
    // Written by the playback thread; read by the host once it has ended.
    static constexpr int kCpuSampleEvery = 8;
    int m_nFrames = 0;
    bool m_bSampled = false; // the frame in hand has its CPU time read
    double m_prepareStartMs = -1.0;
    double m_prepareStartCpuMs = 0.0;
    double m_presentStartMs = 0.0;
    double m_presentStartCpuMs = 0.0;
    double m_viewMs = 0.0;
    double m_sampledWallMs = 0.0;
    double m_sampledCpuMs = 0.0;
    std::vector<double> m_blitsMs;
    // Set on the playback thread's first picture, then read-only.
    std::atomic<HANDLE> m_hThread{nullptr};
    double m_firstCpuMs = 0.0;
    double m_firstWallMs = 0.0;
};
