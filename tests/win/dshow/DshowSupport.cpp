#include "DshowSupport.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "companions/VideoFormat.h"
#include "companions/VideoFrame.h"

namespace {

const wchar_t kClassName[] = L"zav_dshow_test_window";

ATOM RegisterTestClass()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    // No background: a late WM_PAINT must not wipe what the renderer drew
    // (Wine's VMR cannot repaint it).
    wc.hbrBackground = nullptr;
    return ::RegisterClassW(&wc);
}

} // namespace

CTestWindow::CTestWindow(int x, int y, int width, int height)
{
    static const ATOM atom = RegisterTestClass();
    (void)atom;
    m_hWnd = ::CreateWindowExW(WS_EX_TOPMOST, kClassName, L"dshow test", WS_POPUP | WS_VISIBLE, x, y, width, height,
                               nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    PumpMessages(100);
}

CTestWindow::~CTestWindow() { Destroy(); }

void CTestWindow::Destroy()
{
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

COLORREF CTestWindow::WaitForColour(int x, int y, COLORREF expected, int maxDiff) const
{
    constexpr DWORD kBoundMs = 10000;
    const DWORD start = ::GetTickCount();
    for (;;) {
        PumpMessages(100);
        POINT pt{x, y};
        ::ClientToScreen(m_hWnd, &pt);
        const HDC dc = ::GetDC(nullptr);
        const COLORREF c = ::GetPixel(dc, pt.x, pt.y);
        ::ReleaseDC(nullptr, dc);
        if (SameColour(c, expected, maxDiff) || ::GetTickCount() - start > kBoundMs)
            return c;
    }
}

void PumpMessages(DWORD ms)
{
    const DWORD start = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(10);
    } while (::GetTickCount() - start < ms);
}

bool SameColour(COLORREF a, COLORREF b, int maxDiff)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= maxDiff && std::abs(GetGValue(a) - GetGValue(b)) <= maxDiff &&
           std::abs(GetBValue(a) - GetBValue(b)) <= maxDiff;
}

std::string ColourText(COLORREF c)
{
    char text[32];
    std::snprintf(text, sizeof(text), "RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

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
    std::vector<uint8_t> pixels(layout.bytes, y);
    std::fill(pixels.begin() + static_cast<ptrdiff_t>(layout.offset[1]),
              pixels.begin() + static_cast<ptrdiff_t>(layout.offset[2]), u);
    std::fill(pixels.begin() + static_cast<ptrdiff_t>(layout.offset[2]), pixels.end(), v);
    zav::CComPtr<IUnknown> frame;
    CVideoFrame::Create(info, std::move(pixels), 0.0, 40.0, &frame);
    return frame;
}
