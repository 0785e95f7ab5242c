/*
 * Builds the YV12 media type for the DirectShow connection from an IVideoFormat. The type is
 * cleared on every failure, so a caller never gets a half-filled one.
 */
#include "views/Yv12MediaType.h"

#include <dshow.h>
#include <dvdmedia.h>

#include <cstdint>

namespace {

constexpr DWORD kFourccYv12 = MAKEFOURCC('Y', 'V', '1', '2');

} // namespace

bool FillYv12MediaType(IVideoFormat* format, zav::CMediaType& mt)
{
    mt.Clear();
    if (!format)
        return false;
    mt.SetType(MEDIATYPE_Video);
    mt.SetFormatType(FORMAT_VideoInfo2);
    mt.SetTemporalCompression(FALSE);

    int width = 0, height = 0, aspectX = 0, aspectY = 0;
    format->GetWidth(&width);
    format->GetHeight(&height);
    format->GetAspectX(&aspectX);
    format->GetAspectY(&aspectY);
    // A zero in either term replaces both. Example: 720x576 with aspect 0:3 becomes aspect
    // 720:576.
    if (aspectX == 0 || aspectY == 0) {
        aspectX = width;
        aspectY = height;
    }
    // Computed wide: a picture past 2 GB must fail, not wrap.
    const int64_t imageBytes = static_cast<int64_t>(height) * width * 3 / 2;
    // Example: 640x480 gives 640*480*3/2 = 460800 bytes, well within range.
    if (width <= 0 || height <= 0 || imageBytes > INT32_MAX) {
        mt.Clear();
        return false;
    }

    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    if (!info) {
        mt.Clear();
        return false;
    }
    info->dwPictAspectRatioX = static_cast<DWORD>(aspectX);
    info->dwPictAspectRatioY = static_cast<DWORD>(aspectY);
    BITMAPINFOHEADER& bmi = info->bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    // Clears the low bit: a height of 481 becomes 480, while biSizeImage keeps the size computed
    // for 481 rows.
    bmi.biHeight = height & ~1;
    bmi.biPlanes = 1;
    bmi.biBitCount = 12;
    bmi.biCompression = kFourccYv12;
    bmi.biSizeImage = static_cast<DWORD>(imageBytes);
    // The subtype is set last, only once the format block is complete.
    mt.SetSubtype(MEDIASUBTYPE_YV12);
    return true;
}
