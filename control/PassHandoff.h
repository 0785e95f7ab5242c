#pragma once

#include <windows.h>

#include <atomic>

#include "com/Event.h"
#include "com/Lock.h"
#include "engine/MediaQueue.h"

// The hand-off between the host's threads and the playback thread, and the
// play state's moves that go with it. The state itself lives in the queue.
//
// The lock (Lock()) guards the moves of the state, the run and the position
// and the posting of their events, and nothing else: every call out (to the
// source, the queue's starts, stops and seeks, the view, the player) is made
// with it let go, and its maker acts on the outcome only while its run is
// still current. Only the waits below hold it, and they let it go while
// they sleep.
//
// Rules:
// - Playing means a pass is woken or running. Wake sets it before the
//   thread is woken, so the pass's own end always comes after it.
// - A stop request (RequestBreak) is counted and sets m_bBreak. Only askers
//   set the flag; the pass clears it once, at its start, and only when no
//   request came after the wake that started it.
// - A pass's end sets Paused and counts itself ended; a host thread waits
//   for that count on a condition, not by polling the state.
// - A start (CStart) is decided under the lock and carried out without it.
//   It holds a ticket of the queue's, so that a later start or a stop makes
//   the queue start nothing for it. While it is under way, a pause that
//   finds its pass ended leaves the run to it, and the commands of the main
//   lock wait for it (WaitSettled).
// - A stop ends the run (CEnding). From its beginning the run is gone for
//   everyone: nothing moves the state, the position or the queue for it or
//   posts an event for it, and a pass still running ends without touching
//   the state. The stop then drops the picture and stops the queue without
//   the lock, and at its end sets Stopped. Another stop meanwhile waits for
//   that end, as do the commands of the main lock.
// - Starts and the ending know their threads. A command made on a thread
//   while that thread carries out a start or an ending (a host's window
//   procedure that the view's Open calls as it shows the window, a source
//   calling back from a start's format calls or seeks) waits for no start
//   and no ending, its own or another's, since the other one may want the
//   source this thread holds. StartPlay, operation 202, Seek and the frame
//   steps then start nothing and return at once, asking before the main
//   lock (a re-prime runs without it, and another thread may hold it while
//   it waits for that re-prime); StopPlay and PausePlay act as from any
//   other thread, so a stop made inside a resume or a re-prime wins.
// Lock order: the control's main lock, then the picture lock, then this one,
// then the view's and the queue's. The control's view set-up lock is never
// held with this one: the window notifications it orders wait for no move
// of the state.
class CPassHandoff
{
public:
    using CHold = zav::CAutoLock;
    using CLetGo = zav::CUnlockGuard<zav::CCriticalSection>;

    // A start under way, from its decision to its end, on the thread that
    // carries it out; made and ended with the lock held (let go only in
    // between).
    class CStart
    {
    public:
        CStart(CPassHandoff& handoff, const CHold&);
        ~CStart();
        CStart(const CStart&) = delete;
        CStart& operator=(const CStart&) = delete;

        unsigned Run() const { return m_nRun; }
        unsigned Ticket() const { return m_nTicket; }

    private:
        friend class CPassHandoff;

        CPassHandoff& m_handoff;
        const unsigned m_nRun;
        const unsigned m_nTicket;
        const DWORD m_dwThread;
        CStart* m_pNext; // the next start under way (under the lock)
    };

    // A stop's end of the run, on the thread that carries it out; made and
    // ended with the lock held. Its end sets Stopped.
    class CEnding
    {
    public:
        CEnding(CPassHandoff& handoff, const CHold&);
        ~CEnding();
        CEnding(const CEnding&) = delete;
        CEnding& operator=(const CEnding&) = delete;

    private:
        CPassHandoff& m_handoff;
    };

    // Throws zav::CHResultError when the wake event cannot be made.
    explicit CPassHandoff(CMediaQueue& queue) : m_queue(queue) {}
    CPassHandoff(const CPassHandoff&) = delete;
    CPassHandoff& operator=(const CPassHandoff&) = delete;

    zav::CCriticalSection& Lock() { return m_cs; }

    // --- Host threads, with the lock held.
    PlayState State(const CHold&) { return m_queue.GetState(); }
    unsigned Run(const CHold&) const { return m_nRun; }
    bool IsCurrent(const CHold&, unsigned run) const { return m_nRun == run; }
    bool Ending(const CHold&) const { return m_dwEndingThread != 0; }
    bool StartUnderWay(const CHold&) const { return m_pStarts != nullptr; }
    // Whether the calling thread is carrying out a start or the ending.
    bool CarriedOutHere(const CHold&) const;
    // The same, taking the lock; for a command before it takes the main lock.
    bool InsideOwnChange();
    void RequestBreak(const CHold&);
    // State Playing, then the wake; requests made so far are the new pass's
    // to discard.
    void Wake(const CHold&);
    void SetPaused(const CHold&) { m_queue.SetState(PlayState::Paused); }
    // The waits let the lock go while they sleep (it must be held once
    // only). WaitPassEnd waits until the pass woken or running at the call
    // has ended, or the run has ended; false when boundMs passed first.
    bool WaitPassEnd(CHold& held, DWORD boundMs);
    // Until no stop is ending the run.
    void WaitEnded(CHold& held);
    // Until no stop is ending the run and no start is under way: the
    // commands of the main lock act on a settled run. Never called on a
    // thread that carries out a start or the ending (see above).
    void WaitSettled(CHold& held);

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
    // Woken by a pass's end, a start's end and a stop's beginning and end.
    zav::CConditionVariable m_changed;
    zav::CEvent m_hPlayEvent; // auto-reset: one wake, one pass

    // Under m_cs.
    unsigned m_nRequests = 0; // stop requests so far
    unsigned m_nRequestsAtWake = 0;
    unsigned m_nRun = 0;     // bumped by every stop, at its beginning
    unsigned m_nWakeRun = 0; // the run of the latest wake
    unsigned m_nPassesEnded = 0;
    unsigned m_nPassRun = 0; // the run of the pass under way
    CStart* m_pStarts = nullptr; // the starts under way
    DWORD m_dwEndingThread = 0;  // the thread of the stop ending the run, if any

    // Set by askers, cleared by the pass at its start; read without a lock.
    std::atomic<bool> m_bBreak{true};
};
