/*
 * Builds fake 32-bit RGB video samples in one contiguous buffer of width*4*height bytes, filled
 * row by row through Create or all at once through Fill. The plane and pitch calls describe that
 * buffer: only plane 0, with a pitch of width*4 and no row padding. The format object carries the
 * frame's own size and pixel-format flags. Command 26 signals an optional event before answering
 * with that same format.
 */
#include "tests/win/rgbview/RgbFrame.h"

#include <algorithm>

#include "resources/InterfaceCodes.h"
#include "tests/win/views/ViewTestKit.h"

RgbFrame::RgbFrame(int width, int height, bool bottomUp, std::shared_ptr<FakeLiveCount> live)
    : FakeUnknown(IID_IVideoSample, live), m_nWidth(width), m_nHeight(height),
      m_nPixelFormat(static_cast<int>(kVpfRgb32 | (bottomUp ? kVpfBottomUp : 0u))),
      m_rows(static_cast<size_t>(width) * 4 * static_cast<size_t>(height)), m_live(std::move(live))
{
}

RgbFrame* RgbFrame::Create(int width, int height, bool bottomUp, const std::function<uint32_t(int, int)>& colour,
                           std::shared_ptr<FakeLiveCount> live)
{
    auto* frame = new RgbFrame(width, height, bottomUp, std::move(live));
    for (int y = 0; y < height; ++y) {
        // For bottom-up storage, picture row y goes to stored row height-1-y: with height 300, y=0
        // lands in the last row (299).
        const int row = bottomUp ? height - 1 - y : y;
        auto* p = reinterpret_cast<uint32_t*>(frame->m_rows.data() + static_cast<size_t>(row) * width * 4);
        for (int x = 0; x < width; ++x)
            p[x] = colour(x, y);
    }
    return frame;
}

void RgbFrame::Fill(uint32_t colour)
{
    auto* p = reinterpret_cast<uint32_t*>(m_rows.data());
    std::fill(p, p + m_rows.size() / 4, colour);
}

STDMETHODIMP RgbFrame::SendCommand(int code, IUnknown*, IUnknown** out)
{
    *out = nullptr;
    // Only command 26 is answered; any other code returns E_NOTIMPL and leaves *out null.
    if (code != 26)
        return E_NOTIMPL;
    if (m_hFormatAsked)
        SetEvent(m_hFormatAsked);
    return GetVideoFormat(out);
}

STDMETHODIMP RgbFrame::GetVideoFormat(IUnknown** out)
{
    FakeVideoFormat* format = FakeVideoFormat::Create({m_nWidth, m_nHeight, 0, 0}, m_live);
    format->SetPixelFormat(m_nPixelFormat);
    *out = static_cast<IVideoFormat*>(format);
    return S_OK;
}

STDMETHODIMP RgbFrame::GetPlane(int index, BYTE** out)
{
    *out = index == 0 && !m_bNoPlane ? m_rows.data() : nullptr;
    return *out ? S_OK : E_INVALIDARG;
}

STDMETHODIMP RgbFrame::GetPitch(int index, int* out)
{
    *out = index == 0 ? m_nWidth * 4 : 0;
    return S_OK;
}
