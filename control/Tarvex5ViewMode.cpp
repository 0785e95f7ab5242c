#include "com/Boundary.h"
#include "control/Tarvex5.h"
#include "views/ViewModes.h"

STDMETHODIMP CTarvex5::SetViewMode(long newVal)
{
    zav::CAutoLock lock(m_cs);
    if (newVal == m_nViewMode)
        return S_OK;
    m_nViewMode = newVal;
    // The old view goes with its window binding, surfaces and picture (or
    // later, when a playback pass still holds it).
    m_pView.Reset();
    return zav::CatchHResult([&] {
        m_pView = zav::CRefPtr<CVideoView>(CreateViewForMode(newVal));
        m_pView->SetBackgroundColor(static_cast<COLORREF>(m_clrBackground));
        return S_OK;
    });
}
