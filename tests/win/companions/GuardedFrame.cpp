/*
 * Builds test frames whose every plane sits in a GuardedBlock, so a reader that runs past a
 * plane's last byte faults at once; the frame reports plane pointers and pitches by index, and its
 * format by building a video format object from the stored info.
 */
#include "GuardedFrame.h"

#include "companions/Codes.h"

GuardedBlock::GuardedBlock(size_t bytes)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up to whole pages and adds one guard page: with 4096-byte pages, 5000 bytes take two
    // pages, the guard starts at offset 8192 and the data at 3192.
    const size_t pages = (bytes + page - 1) / page;
    m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, (pages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(m_base + pages * page, page, PAGE_NOACCESS, &old);
    m_data = m_base + pages * page - bytes;
    for (size_t i = 0; i < bytes; ++i)
        m_data[i] = static_cast<uint8_t>(i * 29 + 7);
}

GuardedFrame::GuardedFrame(int format, int width, int height, int uPitchExtra)
{
    m_info.width = width;
    m_info.height = height;
    m_info.pixelFormat = format;
    if (IsRgb32Format(format)) {
        m_pitches = {width * 4};
        m_planes.push_back(new GuardedBlock(static_cast<size_t>(width) * 4 * height));
    } else {
        m_pitches = {width, width / 2 + uPitchExtra, width / 2};
        for (int p = 0; p < 3; ++p)
            m_planes.push_back(new GuardedBlock(static_cast<size_t>(m_pitches[p]) * (p ? height / 2 : height)));
    }
}

GuardedFrame::~GuardedFrame()
{
    for (GuardedBlock* block : m_planes)
        delete block;
}

STDMETHODIMP GuardedFrame::GetVideoFormat(IUnknown** out)
{
    return CVideoFormat::Create(m_info, out);
}

STDMETHODIMP GuardedFrame::GetPlane(int index, BYTE** out)
{
    *out = index >= 0 && index < static_cast<int>(m_planes.size()) ? m_planes[index]->Data() : nullptr;
    return *out ? S_OK : E_INVALIDARG;
}

STDMETHODIMP GuardedFrame::GetPitch(int index, int* out)
{
    *out = index >= 0 && index < static_cast<int>(m_pitches.size()) ? m_pitches[index] : 0;
    // An out-of-range index yields 0 and E_INVALIDARG; so does any stored pitch of 0, such as the
    // chroma pitch of a frame one pixel wide.
    return *out ? S_OK : E_INVALIDARG;
}
