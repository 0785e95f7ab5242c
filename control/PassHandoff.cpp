#include "control/PassHandoff.h"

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

void CPassHandoff::EndRun(const CHold&)
{
    ++m_nRun;
    m_queue.SetState(PlayState::Stopped);
    m_passEnded.WakeAll();
}

bool CPassHandoff::WaitPassEnd(CHold& held, DWORD boundMs)
{
    const unsigned passes = m_nPassesEnded;
    const unsigned run = m_nRun;
    const ULONGLONG startMs = ::GetTickCount64();
    while (m_nPassesEnded == passes && m_nRun == run) {
        DWORD waitMs = INFINITE;
        if (boundMs != INFINITE) {
            const ULONGLONG spentMs = ::GetTickCount64() - startMs;
            if (spentMs >= boundMs)
                return false;
            waitMs = static_cast<DWORD>(boundMs - spentMs);
        }
        m_passEnded.Wait(held, waitMs);
    }
    return true;
}

void CPassHandoff::BeginPass()
{
    CHold hold(m_cs);
    m_nPassRun = m_nWakeRun;
    if (m_nRequests == m_nRequestsAtWake)
        m_bBreak.store(false);
}

void CPassHandoff::EndPass(const CHold& hold)
{
    m_bBreak.store(true);
    if (PassRunIsCurrent(hold))
        m_queue.SetState(PlayState::Paused);
    ++m_nPassesEnded;
    m_passEnded.WakeAll();
}
