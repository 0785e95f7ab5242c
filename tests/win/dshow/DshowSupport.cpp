#include "tests/win/dshow/DshowSupport.h"

#include <algorithm>
#include <vector>

#include "companions/VideoFormat.h"
#include "companions/VideoFrame.h"
#include "tests/win/support/TestSupport.h"

zav::CComPtr<IUnknown> MakeFormat(int width, int height, int aspectX, int aspectY, int pixelFormat)
{
    VideoFormatInfo info;
    info.width = width;
    info.height = height;
    info.aspectX = aspectX;
    info.aspectY = aspectY;
    info.pixelFormat = pixelFormat;
    zav::CComPtr<IUnknown> format;
    CVideoFormat::Create(info, &format);
    return format;
}

zav::CComPtr<IUnknown> MakeFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    VideoFormatInfo info;
    info.width = width;
    info.height = height;
    const PlaneLayout layout = Yuv420Layout(width, height);
    // Every byte starts as y. The range from the second plane's offset to the third's becomes u,
    // and the rest becomes v, so each plane holds one flat value.
    std::vector<uint8_t> pixels(layout.bytes, y);
    std::fill(pixels.begin() + static_cast<ptrdiff_t>(layout.offset[1]),
              pixels.begin() + static_cast<ptrdiff_t>(layout.offset[2]), u);
    std::fill(pixels.begin() + static_cast<ptrdiff_t>(layout.offset[2]), pixels.end(), v);
    zav::CComPtr<IUnknown> frame;
    CVideoFrame::Create(info, std::move(pixels), 0.0, 40.0, &frame);
    return frame;
}

::testing::AssertionResult WindowColourBecomes(const TestWindow& window, int x, int y, uint32_t expected,
                                               int maxDiff)
{
    uint32_t seen = 0;
    // Polls the pixel while PumpUntil pumps, with a bound of 10000. The result is then judged from
    // the last pixel read, whether or not the wait succeeded, so a timeout still reports the
    // colour seen and its coordinates.
    PumpUntil(
        [&] {
            seen = WindowPixel(window, x, y);
            return static_cast<bool>(ColorNear(seen, expected, maxDiff));
        },
        10000);
    return ColorNear(seen, expected, maxDiff) << " at " << x << "," << y;
}
