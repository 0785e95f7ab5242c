#include "control/Tarvex5.h"

// The named commands. Not landed yet: E_NOTIMPL.

STDMETHODIMP CTarvex5::SendCommandEx(ULONGLONG, IUnknown*, IUnknown** pOutInfo)
{
    if (pOutInfo)
        *pOutInfo = nullptr;
    return E_NOTIMPL;
}
