#pragma once
// Brings a picture into another pixel format and size with the imaging
// code: YUV 4:2:0 or 32-bit RGB (either row order) in, either out. No Win32
// dependency.
#include <cstdint>
#include <vector>

#include "imaging/ResizeCache.h"

// One picture's memory. RGB pictures use plane 0 only and store their rows
// bottom-up when the format carries the bottom-up flag; pitches are
// positive. YUV chroma planes are read at (width / 2) by (height / 2) and
// written at ((width + 1) / 2) by ((height + 1) / 2).
struct PictureView
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    int32_t pitch[3] = {0, 0, 0};
};

// Kept between pictures: the scaling state for the same sizes, and the RGB
// picture between a conversion and a scaling (it only grows).
struct PictureCaches
{
    imaging::CResizeCache rgb;
    imaging::CResizeCache luma;
    imaging::CResizeCache chroma;
    std::vector<uint8_t> picture;
};

// Linear scaling, BT.601 conversion; the odd last column and row that the
// conversions leave repeat their neighbours. Every pixel of dst is written
// once, straight from src when the sizes are equal. False when a size is
// below 2 where YUV is involved, a plane is missing, a pitch is too small,
// or the imaging code fails; dst may then be partly written. Throws
// std::bad_alloc when the working memory cannot grow.
bool ConvertPicture(const PictureView& src, const PictureView& dst, PictureCaches& caches);
