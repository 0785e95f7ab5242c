#include "com/Boundary.h"
#include "control/Tarvex5.h"
#include "views/ViewModes.h"

// The control without a view counts as needing one, whatever the mode: a
// retry after a failed creation makes the view.
STDMETHODIMP CTarvex5::SetViewMode(long newVal)
{
    zav::CAutoLock lock(m_cs);
    if (newVal == m_nViewMode && m_pView)
        return S_OK;
    m_nViewMode = newVal;
    // A window notification comes before the old view goes or once the new
    // one is set up.
    const zav::CAutoLock setup(m_csViewSetup);
    // The old view goes with its window binding, surfaces and picture; a
    // playback pass still presenting through it holds its own reference, so
    // it is deleted when that pass lets go, and nobody here waits for it.
    ReplaceView({});
    return zav::CatchHResult([&] {
        zav::CRefPtr<CVideoView> view = CreateViewForMode(newVal);
        view->SetBackgroundColor(m_clrBackground);
        ReplaceView(std::move(view));
        return S_OK;
    });
}
