/*
 * Reads a picture's width, height and pixel format through its sample interface and the format
 * object that the sample returns.
 */
#include "com/PictureFormat.h"

#include "com/ComPtr.h"
#include "zavtarvex5.h"

namespace zav {

bool ReadPictureFormat(IUnknown* picture, PictureFormat& format)
{
    CComPtr<IVideoSample> sample;
    if (FAILED(sample.QueryFrom(picture, IID_IVideoSample)) || !sample)
        return false;
    CComPtr<IUnknown> object;
    // The result here is not checked; the query below decides whether a usable format object came
    // back.
    sample->GetVideoFormat(&object);
    CComPtr<IVideoFormat> reported;
    if (FAILED(reported.QueryFrom(object, IID_IVideoFormat)) || !reported)
        return false;
    return SUCCEEDED(reported->GetWidth(&format.width)) && SUCCEEDED(reported->GetHeight(&format.height)) &&
           SUCCEEDED(reported->GetPixelFormat(&format.pixelFormat)) && format.width > 0 && format.height > 0;
}

} // namespace zav
