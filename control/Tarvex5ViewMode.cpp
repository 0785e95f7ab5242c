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
    ReplaceView({});
    return zav::CatchHResult([&] {
        zav::CRefPtr<CVideoView> view(CreateViewForMode(newVal));
        view->SetBackgroundColor(static_cast<COLORREF>(m_clrBackground));
        ReplaceView(std::move(view));
        return S_OK;
    });
}
