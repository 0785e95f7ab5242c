#pragma once

#include <windows.h>

#include "com/MediaType.h"
#include "zavtarvex5.h"

// The type of the DirectShow view's connection: YV12 in a VIDEOINFOHEADER2
// at the input format's size and picture aspect (a zero aspect term means
// the picture's own width and height). The height is made even; the image
// size is height x width x 3 / 2 of the height as given. False, with mt
// left empty, when the format is missing, a size is not positive, the
// image size does not fit a signed 32-bit value, or memory runs out.
bool FillYv12MediaType(IVideoFormat* format, zav::CMediaType& mt);
