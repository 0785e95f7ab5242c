/*
 * Each CStart links itself into the list of starts under way, and each CEnding marks its thread as
 * the one ending the run. Every change a waiter depends on wakes the condition, and each wait
 * loops on its own predicate, since a wake only means that something changed.
 */
#include "control/PassHandoff.h"

CPassHandoff::CStart::CStart(CPassHandoff& handoff, const CHold&)
    : m_handoff(handoff), m_nRun(handoff.m_nRun), m_nTicket(handoff.m_queue.TakeTicket()),
      m_dwThread(::GetCurrentThreadId()), m_pNext(handoff.m_pStarts)
{
    m_handoff.m_pStarts = this;
}

CPassHandoff::CStart::~CStart()
{
    // Unlinks this start wherever it sits in the list, since starts may end in any order.
    CStart** ppLink = &m_handoff.m_pStarts;
    while (*ppLink != this)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = m_pNext;
    m_handoff.m_changed.WakeAll();
}

CPassHandoff::CEnding::CEnding(CPassHandoff& handoff, const CHold&) : m_handoff(handoff)
{
    // Bumping the run first makes every start, wake and pass of the old run non-current before
    // anyone is woken.
    ++m_handoff.m_nRun;
    m_handoff.m_dwEndingThread = ::GetCurrentThreadId();
    m_handoff.m_changed.WakeAll();
}

CPassHandoff::CEnding::~CEnding()
{
    m_handoff.m_queue.SetState(PlayState::Stopped);
    m_handoff.m_dwEndingThread = 0;
    m_handoff.m_changed.WakeAll();
}

bool CPassHandoff::CarriedOutHere(const CHold&) const
{
    const DWORD self = ::GetCurrentThreadId();
    if (m_dwEndingThread == self)
        return true;
    for (const CStart* pStart = m_pStarts; pStart; pStart = pStart->m_pNext) {
        if (pStart->m_dwThread == self)
            return true;
    }
    return false;
}

bool CPassHandoff::InsideOwnChange()
{
    const CHold hold(m_cs);
    return CarriedOutHere(hold);
}

void CPassHandoff::RequestBreak(const CHold&)
{
    ++m_nRequests;
    m_bBreak.store(true);
}

void CPassHandoff::Wake(const CHold&)
{
    m_nRequestsAtWake = m_nRequests;
    m_nWakeRun = m_nRun;
    m_queue.SetState(PlayState::Playing);
    m_hPlayEvent.Set();
}

bool CPassHandoff::WaitPassEnd(CHold& held, DWORD boundMs)
{
    const unsigned passes = m_nPassesEnded;
    const unsigned run = m_nRun;
    const ULONGLONG startMs = ::GetTickCount64();
    // The pass count or the run moving both end the wait, so a stop need not wait for the pass.
    // With a bound of 100 and 40 ms spent, it sleeps at most 60 ms more.
    while (m_nPassesEnded == passes && m_nRun == run) {
        DWORD waitMs = INFINITE;
        if (boundMs != INFINITE) {
            const ULONGLONG spentMs = ::GetTickCount64() - startMs;
            if (spentMs >= boundMs)
                return false;
            waitMs = static_cast<DWORD>(boundMs - spentMs);
        }
        m_changed.Wait(held, waitMs);
    }
    return true;
}

void CPassHandoff::WaitEnded(CHold& held)
{
    while (m_dwEndingThread != 0)
        m_changed.Wait(held, INFINITE);
}

void CPassHandoff::WaitSettled(CHold& held)
{
    while (m_dwEndingThread != 0 || m_pStarts)
        m_changed.Wait(held, INFINITE);
}

void CPassHandoff::BeginPass()
{
    CHold hold(m_cs);
    m_nPassRun = m_nWakeRun;
    // A request made after the wake keeps the break set, so the pass stops at once.
    if (m_nRequests == m_nRequestsAtWake)
        m_bBreak.store(false);
}

void CPassHandoff::EndPass(const CHold& hold)
{
    m_bBreak.store(true);
    if (PassRunIsCurrent(hold))
        m_queue.SetState(PlayState::Paused);
    ++m_nPassesEnded;
    m_changed.WakeAll();
}
