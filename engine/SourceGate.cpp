#include "engine/SourceGate.h"

namespace {

// How soon a waiter sees its give-up flag.
constexpr DWORD kGiveUpPollMs = 20;

} // namespace

CSourceGate::CHold::CHold(CSourceGate& gate, const std::atomic<bool>* pGiveUp)
    : m_gate(gate), m_bHeld(gate.Enter(pGiveUp))
{}

CSourceGate::CHold::~CHold()
{
    if (m_bHeld)
        m_gate.Leave();
}

void CSourceGate::CHold::Replace(IUnknown* pSource)
{
    m_gate.m_spSource.Release();
    if (pSource)
        m_gate.m_spSource.QueryFrom(pSource, IID_ISampleSource);
}

bool CSourceGate::Enter(const std::atomic<bool>* pGiveUp)
{
    const DWORD self = ::GetCurrentThreadId();
    zav::CLockGuard<zav::CSrwLock> hold(m_lock);
    if (m_dwOwner == self || m_dwOwner == 0) {
        m_dwOwner = self;
        ++m_nDepth;
        return true;
    }
    CWaiter waiter{self, nullptr};
    (m_pLast ? m_pLast->pNext : m_pFirst) = &waiter;
    m_pLast = &waiter;
    // Leave hands the gate over by naming the new holder: a waiter that has
    // been named holds it, whatever its flag says by then.
    while (m_dwOwner != self) {
        if (pGiveUp && pGiveUp->load()) {
            Unlink(waiter);
            return false;
        }
        m_handedOver.Wait(hold, pGiveUp ? kGiveUpPollMs : INFINITE);
    }
    return true;
}

void CSourceGate::Leave()
{
    zav::CLockGuard<zav::CSrwLock> hold(m_lock);
    if (--m_nDepth != 0)
        return;
    CWaiter* pNext = m_pFirst;
    if (!pNext) {
        m_dwOwner = 0;
        return;
    }
    Unlink(*pNext);
    m_dwOwner = pNext->dwThread;
    m_nDepth = 1;
    m_handedOver.WakeAll();
}

void CSourceGate::Unlink(const CWaiter& waiter)
{
    CWaiter* pBefore = nullptr;
    for (CWaiter* p = m_pFirst; p != &waiter; p = p->pNext)
        pBefore = p;
    (pBefore ? pBefore->pNext : m_pFirst) = waiter.pNext;
    if (m_pLast == &waiter)
        m_pLast = pBefore;
}
