#pragma once

#include <windows.h>

// Numbers the interfaces fix besides the IDL's GUIDs: the event DISPIDs as
// the IDL declares them, and the media source's default stream.

// _ITarvex5Events
constexpr DISPID kDispOnTimer = 1;
constexpr DISPID kDispOnChangeState = 2;
constexpr DISPID kDispOnEndPlay = 3;

// _IQuenda5Events
constexpr DISPID kDispOnStarted = 1;
constexpr DISPID kDispOnStopped = 2;
constexpr DISPID kDispOnPlayedOut = 4;

// The stream argument of ISampleSource that names the default stream.
constexpr int kSrcStreamDefault = -1;

// The stream argument of ISampleSource::GetCapability that names every
// stream, and the capability that tells whether the source can seek.
constexpr int kSrcStreamAll = -2;
constexpr int kSrcCapSeekable = 7;
