#pragma once

#include <windows.h>

namespace zav {

// Sets the thread's COM error information (the interface's id as GUID, the
// class's ProgID as source when it has one, the description) and returns hr.
HRESULT ReportError(REFCLSID clsid, REFIID iid, HRESULT hr, const wchar_t* description);

} // namespace zav
