#pragma once

#include <windows.h>

// The control's two failures of its own, each reported with COM error
// information naming the control and its interface; both return the code.
constexpr HRESULT kVideoFormatUnsupported = static_cast<HRESULT>(0x80040305);
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80040308);

HRESULT ReportVideoFormatUnsupported();
HRESULT ReportInvalidArgument();
