#pragma once

#include "imaging/ImageSize.h"
#include "views/FrameImage.h"

// Scales a 4:2:0 picture plane by plane (linear, no antialiasing): Y at the
// given sizes, U and V at the sizes halved by integer division, with one
// resize cache for the three planes, freed at the end. True only when all
// three planes scaled: a picture that scaled in part must not pass for a
// whole one (new luma over stale chroma).
bool ScaleYuv420(const YuvPlanes& src, imaging::ImageSize srcSize, const YuvPlanes& dst, imaging::ImageSize dstSize);
