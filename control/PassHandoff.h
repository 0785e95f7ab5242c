#pragma once

#include <windows.h>

#include <atomic>

#include "com/Event.h"
#include "com/Lock.h"
#include "engine/MediaQueue.h"

// The hand-off between the host's threads and the playback thread, and the
// play state's moves that go with it. The state itself lives in the queue.
//
// Rules (each move under the hand-off lock, Lock()):
// - Playing means a pass is woken or running. Wake sets it before the
//   thread is woken, so the pass's own end always comes after it.
// - A stop request (RequestBreak) is counted and sets m_bBreak. Only askers
//   set the flag; the pass clears it once, at its start, and only when no
//   request came after the wake that started it.
// - A pass's end sets Paused and counts itself ended; a host thread waits
//   for that count on a condition, not by polling the state.
// - A stop ends the run (EndRun). Once it has, nothing may move the state or
//   the queue for that run: a pass still running then ends without touching
//   the state, and a waiting pause or seek finds the run gone.
// Lock order: the control's main lock, then this one, then the view's and
// the queue's. Nothing here waits while holding it, except Wait, which lets
// it go while it sleeps.
class CPassHandoff
{
public:
    using CHold = zav::CAutoLock;

    // Throws zav::CHResultError when the wake event cannot be made.
    explicit CPassHandoff(CMediaQueue& queue) : m_queue(queue) {}
    CPassHandoff(const CPassHandoff&) = delete;
    CPassHandoff& operator=(const CPassHandoff&) = delete;

    zav::CCriticalSection& Lock() { return m_cs; }

    // --- Host threads, with the lock held.
    PlayState State(const CHold&) { return m_queue.GetState(); }
    unsigned Run(const CHold&) const { return m_nRun; }
    void RequestBreak(const CHold&);
    // State Playing, then the wake; requests made so far are the new pass's
    // to discard.
    void Wake(const CHold&);
    void SetPaused(const CHold&) { m_queue.SetState(PlayState::Paused); }
    // State Stopped; the run is over for everyone.
    void EndRun(const CHold&);
    // Waits until the pass woken or running at the call has ended, or the
    // run has ended; the lock is let go meanwhile (it must be held once
    // only). False when boundMs passed first.
    bool WaitPassEnd(CHold& held, DWORD boundMs);

    // --- The playback thread.
    HANDLE PlayEvent() const { return m_hPlayEvent.Get(); }
    // Shutdown: wakes the thread without a pass.
    void WakeForQuit() { m_hPlayEvent.Set(); }
    void BeginPass();
    // Whether the run the pass was woken for is still on; its end may then
    // write the position and the state.
    bool PassRunIsCurrent(const CHold&) const { return m_nPassRun == m_nRun; }
    // State Paused (only while the pass's run is current); counts the end.
    void EndPass(const CHold&);
    const std::atomic<bool>& Break() const { return m_bBreak; }
    bool BreakAsked() const { return m_bBreak.load(); }

private:
    CMediaQueue& m_queue;
    zav::CCriticalSection m_cs;
    zav::CConditionVariable m_passEnded; // woken by EndPass and EndRun
    zav::CEvent m_hPlayEvent;            // auto-reset: one wake, one pass

    // Under m_cs.
    unsigned m_nRequests = 0; // stop requests so far
    unsigned m_nRequestsAtWake = 0;
    unsigned m_nRun = 0;     // bumped by every stop
    unsigned m_nWakeRun = 0; // the run of the latest wake
    unsigned m_nPassesEnded = 0;
    unsigned m_nPassRun = 0; // the run of the pass under way

    // Set by askers, cleared by the pass at its start; read without a lock.
    std::atomic<bool> m_bBreak{true};
};
