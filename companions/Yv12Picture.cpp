/*
 * Copies a YUV 4:2:0 picture into a packed YV12 buffer: the full luma plane, then V, then U, with
 * each row trimmed to its width.
 */
#include "companions/Yv12Picture.h"

#include "com/ComPtr.h"
#include "com/PictureFormat.h"
#include "imaging/PlaneCopy.h"
#include "resources/InterfaceCodes.h"
#include "zavtarvex5.h"

size_t Yv12Bytes(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Chroma halves round down: 640x480 gives 307200 + 2 * 76800 = 460800 bytes.
    return static_cast<size_t>(width) * height + 2 * (static_cast<size_t>(width / 2) * (height / 2));
}

size_t CopyPictureToYv12(IUnknown* picture, int32_t width, int32_t height, uint8_t* dst, size_t dstBytes)
{
    const size_t bytes = Yv12Bytes(width, height);
    zav::CComPtr<IVideoSample> sample;
    if (bytes == 0 || !dst || dstBytes < bytes || FAILED(sample.QueryFrom(picture, IID_IVideoSample)) || !sample)
        return 0;
    zav::PictureFormat own;
    // The width must match exactly, but an odd source height may be one row taller: a 481-row
    // source fills 480 rows.
    if (!zav::ReadPictureFormat(sample, own) || own.pixelFormat != kVpfYuv420 || own.width != width ||
        (own.height & ~1) != height)
        return 0;

    BYTE* plane[3] = {};
    int pitch[3] = {};
    for (int p = 0; p < 3; ++p) {
        sample->GetPlane(p, &plane[p]);
        sample->GetPitch(p, &pitch[p]);
    }
    const int32_t chromaWidth = width / 2;
    const int32_t chromaRows = height / 2;
    // Each pitch must cover its row width before any copy starts; on failure the result is 0 and
    // dst is left untouched.
    if (!plane[0] || !plane[1] || !plane[2] || pitch[0] < width || pitch[1] < chromaWidth || pitch[2] < chromaWidth)
        return 0;

    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * chromaRows;
    imaging::CopyPlane(plane[0], pitch[0], dst, width, width, height);
    imaging::CopyPlane(plane[2], pitch[2], dst + lumaBytes, chromaWidth, chromaWidth, chromaRows);               // V
    imaging::CopyPlane(plane[1], pitch[1], dst + lumaBytes + chromaBytes, chromaWidth, chromaWidth, chromaRows); // U
    return bytes;
}
