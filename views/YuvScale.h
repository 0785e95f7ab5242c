#pragma once

#include "imaging/ImageSize.h"
#include "imaging/ResizeCache.h"
#include "views/FrameImage.h"

// The resize caches of one view's 4:2:0 scaling, kept from call to call so
// that a view scaling every frame prepares once per size, not per frame.
struct YuvScaleCaches
{
    imaging::CResizeCache luma;
    imaging::CResizeCache chroma;
};

// Scales a 4:2:0 picture plane by plane (linear, no antialiasing): Y at the
// given sizes, U and V at the sizes halved by integer division. True only
// when all three planes scaled: a picture that scaled in part must not pass
// for a whole one (new luma over stale chroma).
bool ScaleYuv420(const YuvPlanes& src, imaging::ImageSize srcSize, const YuvPlanes& dst, imaging::ImageSize dstSize,
                 YuvScaleCaches& caches);
