#pragma once

#include <cstdint>

// The largest pictures and sound the stand-ins accept, whether a file, a
// generator or a host asks: large enough for any real media, small enough
// that sizes and byte counts never overflow.
constexpr int32_t kMaxSide = 16384;
constexpr int32_t kMaxChannels = 8;
constexpr int32_t kMaxRate = 768000;
