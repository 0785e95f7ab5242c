/*
 * Builds a COM error object for the calling thread and passes the caller's HRESULT through.
 */
#include "com/ErrorInfo.h"

#include <oleauto.h>

#include "com/ComPtr.h"

namespace zav {

HRESULT ReportError(REFCLSID clsid, REFIID iid, HRESULT hr, const wchar_t* description)
{
    CComPtr<ICreateErrorInfo> create;
    // Without an error object nothing is set and hr returns unchanged.
    if (FAILED(::CreateErrorInfo(&create)) || !create)
        return hr;
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    // A class without a ProgID leaves the source unset.
    if (SUCCEEDED(::ProgIDFromCLSID(clsid, &progId)) && progId) {
        create->SetSource(progId);
        ::CoTaskMemFree(progId);
    }
    create->SetDescription(const_cast<LPOLESTR>(description));
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
        ::SetErrorInfo(0, info);
    return hr;
}

} // namespace zav
