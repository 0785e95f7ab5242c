#pragma once

#include <oaidl.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "com/ConnectionPoint.h"
#include "com/Event.h"
#include "com/Lock.h"

// The control's events on their way to the host. Nothing fires an event on
// the thread that causes it: any thread posts a code (PostEvent) and goes
// on; the event thread fires the codes in posting order; the timer thread
// fires OnTimer every period, in every play state.
//
// Threads: PostEvent on any thread; EventLoop on the event thread and
// TimerLoop on the timer thread, both started and joined by the control;
// SignalQuit on the releasing thread, after the quit flag is set.
// Locks: m_csEvents guards the pending codes, for one append or removal;
// the point's own lock guards its sinks. Neither is held while a sink runs.
// Once the quit flag is set no sink is called any more, also by a worker
// the release left running (a sink that blocked past the bound): both loops
// and every firing look at the flag before each sink.
class CEventDispatcher
{
public:
    // Throws zav::CHResultError when an event cannot be made.
    CEventDispatcher(zav::CConnectionPoint& point, const std::atomic<bool>& quit, DWORD timerPeriodMs)
        : m_point(point), m_bQuit(quit), m_nTimerPeriod(timerPeriodMs)
    {}
    CEventDispatcher(const CEventDispatcher&) = delete;
    CEventDispatcher& operator=(const CEventDispatcher&) = delete;

    // Throws std::bad_alloc when the code cannot be queued; nothing is
    // queued or signalled then.
    void PostEvent(DISPID dispid);
    // The oldest pending code, or 0.
    DISPID TakeEvent();

    void EventLoop();
    void TimerLoop();
    // Wakes both loops to see the quit flag.
    void SignalQuit();
    // Codes still pending at shutdown are never fired.
    void DropPending();

private:
    void Fire(DISPID dispid) const;

    zav::CConnectionPoint& m_point;
    const std::atomic<bool>& m_bQuit;
    const DWORD m_nTimerPeriod;
    zav::CEvent m_hEventSignal{zav::EventReset::Auto}; // a code was posted
    zav::CEvent m_hStopEvent{zav::EventReset::Manual}; // set once, at shutdown

    zav::CCriticalSection m_csEvents;
    std::vector<DISPID> m_aEvents; // m_csEvents; oldest first
};
