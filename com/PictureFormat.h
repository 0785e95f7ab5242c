#pragma once

// A picture's size and pixel format as its own format object reports them,
// for whoever reads its planes: the views and the companion source filter.
#include <windows.h>

namespace zav {

struct PictureFormat
{
    int width = 0;
    int height = 0;
    int pixelFormat = 0;
};

// False when the picture answers no IVideoSample, gives no format object
// answering IVideoFormat, a getter fails, or the size is not positive: its
// planes cannot be read then.
bool ReadPictureFormat(IUnknown* picture, PictureFormat& format);

} // namespace zav
