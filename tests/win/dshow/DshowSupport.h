#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "com/ComPtr.h"
#include "zavtarvex5.h"

// A borderless top-level window fully on screen, for pixel tests.
class CTestWindow
{
public:
    CTestWindow(int x, int y, int width, int height);
    ~CTestWindow();
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    // The colour on screen at a point of the client area, read while
    // pumping messages until it is within maxDiff of the expected one or a
    // generous bound passes (Wine's renderer draws late on a busy machine).
    COLORREF WaitForColour(int x, int y, COLORREF expected, int maxDiff) const;
    void Destroy();

private:
    HWND m_hWnd = nullptr;
};

// Lets the window and Wine's renderer catch up.
void PumpMessages(DWORD ms);

// Channels of both colours within maxDiff of each other.
bool SameColour(COLORREF a, COLORREF b, int maxDiff);
std::string ColourText(COLORREF c);

// A video format object of the stand-ins.
zav::CComPtr<IUnknown> MakeFormat(int width, int height, int aspectX = 0, int aspectY = 0, int pixelFormat = 0);
// A flat YUV 4:2:0 frame of the stand-ins.
zav::CComPtr<IUnknown> MakeFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);

// BT.601 limited-range values of the colours the pixel tests use.
struct YuvColour
{
    uint8_t y, u, v;
    COLORREF rgb;
};
constexpr YuvColour kRed{81, 90, 240, RGB(255, 0, 0)};
constexpr YuvColour kBlue{41, 240, 110, RGB(0, 0, 255)};
constexpr YuvColour kGreen{145, 54, 34, RGB(0, 255, 0)};

// One single-threaded apartment for the test's thread, held by a fixture.
class CComApartment
{
public:
    CComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~CComApartment() { ::CoUninitialize(); }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
};
