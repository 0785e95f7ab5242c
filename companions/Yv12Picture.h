#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The bytes of a packed YV12 picture: Y at width x height, then V, then U,
// each at (width / 2) x (height / 2).
size_t Yv12Bytes(int32_t width, int32_t height);

// Copies a delivered picture (an IVideoSample in top-down YUV 4:2:0) into a
// packed YV12 buffer of width x height (height even). The picture must be
// exactly that wide and that tall, or one row taller (an odd height made
// even); anything else, a missing plane or a short pitch copies nothing.
// Returns the bytes written, 0 when nothing was copied.
size_t CopyPictureToYv12(IUnknown* picture, int32_t width, int32_t height, uint8_t* dst, size_t dstBytes);
