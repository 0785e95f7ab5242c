#pragma once

#include <windows.h>

#include <cstdint>

// Numbers the interfaces fix besides the IDL's GUIDs: the event DISPIDs as
// the IDL declares them, the media source's streams and capabilities, the
// picture formats and the commands the control and the stand-ins exchange.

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

// Picture formats; the high bit marks a bottom-up picture.
constexpr int32_t kVpfYuv420 = 0;
constexpr int32_t kVpfRgb32 = 28;
constexpr uint32_t kVpfBottomUp = 0x80000000u;

constexpr int kCmdSetOutputFormat = 16;
constexpr int kCmdGetFormat = 26;
constexpr int kCmdProcessSample = 201;

// The code with its bottom-up flag cleared.
inline int32_t WithoutRowOrder(int32_t code)
{
    return static_cast<int32_t>(static_cast<uint32_t>(code) & ~kVpfBottomUp);
}

// The four 32-bit RGB codes, with or without the bottom-up flag.
inline bool IsRgb32Format(int32_t code)
{
    const int32_t base = WithoutRowOrder(code);
    return base >= 25 && base <= 28;
}

inline bool IsBottomUp(int32_t code) { return (static_cast<uint32_t>(code) & kVpfBottomUp) != 0; }

inline bool IsSupportedFormat(int32_t code) { return code == kVpfYuv420 || IsRgb32Format(code); }
