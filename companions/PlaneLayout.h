#pragma once
// Where the planes of one picture lie in its buffer.
#include <cstddef>
#include <cstdint>

#include "resources/InterfaceCodes.h"

struct PlaneLayout
{
    size_t offset[3] = {0, 0, 0};
    int32_t pitch[3] = {0, 0, 0};
    int32_t planes = 0;
    size_t bytes = 0;
};

// YUV 4:2:0 with chroma planes of halves rounded up (a file's layout for
// odd sizes); packed rows.
inline PlaneLayout Yuv420Layout(int32_t width, int32_t height)
{
    PlaneLayout l;
    const size_t cw = static_cast<size_t>(width + 1) / 2;
    const size_t ch = static_cast<size_t>(height + 1) / 2;
    l.planes = 3;
    l.pitch[0] = width;
    l.pitch[1] = l.pitch[2] = static_cast<int32_t>(cw);
    l.offset[1] = static_cast<size_t>(width) * height;
    l.offset[2] = l.offset[1] + cw * ch;
    l.bytes = l.offset[2] + cw * ch;
    return l;
}

inline PlaneLayout Rgb32Layout(int32_t width, int32_t height)
{
    PlaneLayout l;
    l.planes = 1;
    l.pitch[0] = width * 4;
    l.bytes = static_cast<size_t>(width) * 4 * height;
    return l;
}

inline PlaneLayout LayoutFor(int32_t pixelFormat, int32_t width, int32_t height)
{
    return IsRgb32Format(pixelFormat) ? Rgb32Layout(width, height) : Yuv420Layout(width, height);
}
