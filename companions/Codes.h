#pragma once
// Codes shared by the control and the stand-ins.
#include <cstdint>

constexpr int32_t kVpfYuv420 = 0;
constexpr int32_t kVpfRgb32 = 28;
constexpr uint32_t kVpfBottomUp = 0x80000000u;

constexpr int kCmdSetOutputFormat = 16;
constexpr int kCmdGetFormat = 26;
constexpr int kCmdProcessSample = 201;

constexpr int kSrcCapSeekable = 7;

// The four 32-bit RGB codes, with or without the bottom-up flag.
inline bool IsRgb32Format(int32_t code)
{
    const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(code) & ~kVpfBottomUp);
    return base >= 25 && base <= 28;
}

inline bool IsBottomUp(int32_t code) { return (static_cast<uint32_t>(code) & kVpfBottomUp) != 0; }

inline bool IsSupportedFormat(int32_t code) { return code == kVpfYuv420 || IsRgb32Format(code); }
