/*
 * Builds frames whose planes sit in guarded buffers and fills them with test pictures. The
 * constructor fixes the pitches and allocates one buffer per plane, sized exactly pitch times
 * rows. Yuv420 and Rgb32 then write every byte of those buffers through the same pitches. GetPlane
 * and GetPitch hand the buffers and pitches out by plane index, and GetVideoFormat builds a new
 * format object on each call from the stored size and pixel format.
 */
#include "tests/win/fakes/GuardedFrame.h"

#include "resources/InterfaceCodes.h"
#include "tests/win/fakes/FakeFormats.h"

GuardedFrame::GuardedFrame(int pixelFormat, int width, int height, std::shared_ptr<FakeLiveCount> live,
                           int uPitchExtra)
    : FakeUnknown(IID_IVideoSample, std::move(live)), m_nPixelFormat(pixelFormat), m_nWidth(width), m_nHeight(height)
{
    if (IsRgb32Format(pixelFormat)) {
        m_pitches = {width * 4};
        // The size is width * 4 * height bytes, multiplied in size_t so a large frame does not
        // overflow int; a 6 by 4 frame gets 96.
        m_planes.push_back(std::make_unique<GuardedBuffer>(static_cast<size_t>(width) * 4 * height));
        return;
    }
    // Chroma pitches truncate: width 6 with uPitchExtra 2 gives pitches 6, 5 and 3, and chroma
    // planes take height / 2 rows, so a 6 by 4 frame gets 24, 10 and 6 bytes.
    m_pitches = {width, width / 2 + uPitchExtra, width / 2};
    for (int p = 0; p < 3; ++p)
        m_planes.push_back(std::make_unique<GuardedBuffer>(static_cast<size_t>(m_pitches[p]) * (p ? height / 2 : height)));
}

GuardedFrame* GuardedFrame::Create(int pixelFormat, int width, int height, std::shared_ptr<FakeLiveCount> live,
                                   int uPitchExtra)
{
    return new GuardedFrame(pixelFormat, width, height, std::move(live), uPitchExtra);
}

GuardedFrame* GuardedFrame::Yuv420(int width, int height, const std::function<Yuv(int, int)>& fill,
                                   std::shared_ptr<FakeLiveCount> live)
{
    auto* frame = new GuardedFrame(kVpfYuv420, width, height, std::move(live));
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : height / 2;
        const int pitch = frame->m_pitches[p];
        GuardedBuffer& plane = *frame->m_planes[p];
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < pitch; ++x) {
                // Each chroma byte takes the sample of the top-left luma pixel of its 2 by 2
                // block, so U byte (1, 1) comes from fill(2, 2); every byte of a row up to the
                // pitch is written.
                const Yuv c = p == 0 ? fill(x, y) : fill(2 * x, 2 * y);
                plane[static_cast<size_t>(y) * pitch + x] = p == 0 ? c.y : p == 1 ? c.u : c.v;
            }
    }
    return frame;
}

GuardedFrame* GuardedFrame::Rgb32(int code, int width, int height, const std::function<uint32_t(int, int)>& colour,
                                  std::shared_ptr<FakeLiveCount> live)
{
    const bool bottomUp = IsBottomUp(code);
    auto* frame = new GuardedFrame(code, width, height, std::move(live));
    GuardedBuffer& plane = *frame->m_planes[0];
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            // Memory row 0 of a bottom-up frame holds picture row height - 1, so colour is still
            // asked for with y counted from the top.
            const uint32_t c = colour(x, bottomUp ? height - 1 - row : row);
            uint8_t* pixel = &plane[(static_cast<size_t>(row) * width + x) * 4];
            // Bytes go blue, green, red, then a zero: 0x00112233 is stored as 33 22 11 00.
            pixel[0] = static_cast<uint8_t>(c);
            pixel[1] = static_cast<uint8_t>(c >> 8);
            pixel[2] = static_cast<uint8_t>(c >> 16);
            pixel[3] = 0;
        }
    return frame;
}

STDMETHODIMP GuardedFrame::GetVideoFormat(IUnknown** out)
{
    *out = nullptr;
    if (m_bNoFormat)
        return E_NOTIMPL;
    FakeVideoFormat* format = FakeVideoFormat::Create({m_nWidth, m_nHeight, 0, 0}, Live());
    format->SetPixelFormat(m_nPixelFormat);
    *out = static_cast<IVideoFormat*>(format);
    return S_OK;
}

STDMETHODIMP GuardedFrame::GetPlane(int index, BYTE** out)
{
    *out = index >= 0 && index < static_cast<int>(m_planes.size()) ? m_planes[index]->data() : nullptr;
    return *out ? S_OK : E_INVALIDARG;
}

STDMETHODIMP GuardedFrame::GetPitch(int index, int* out)
{
    *out = index >= 0 && index < static_cast<int>(m_pitches.size()) ? m_pitches[index] : 0;
    // The result follows the value, so a zero pitch (the chroma of a frame 1 pixel wide) fails
    // just like a bad index.
    return *out ? S_OK : E_INVALIDARG;
}
