/*
 * Each report names the control's class and interface and its own text, and returns its code for
 * the caller to pass on.
 */
#include "control/ControlErrors.h"

#include "com/ErrorInfo.h"
#include "zavtarvex5.h"

HRESULT ReportVideoFormatUnsupported()
{
    return zav::ReportError(CLSID_Tarvex5, IID_ITarvex5, kVideoFormatUnsupported, L"Video format unsupported.");
}

HRESULT ReportInvalidArgument()
{
    return zav::ReportError(CLSID_Tarvex5, IID_ITarvex5, kInvalidArgument, L"Invalid argument.");
}
