#pragma once

#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "tests/win/support/ScopedApartment.h"
#include "tests/win/views/ViewTestKit.h"
#include "zavtarvex5.h"

// A video format object of the stand-ins.
zav::CComPtr<IUnknown> MakeFormat(int width, int height, int aspectX = 0, int aspectY = 0, int pixelFormat = 0);
// A flat YUV 4:2:0 frame of the stand-ins.
zav::CComPtr<IUnknown> MakeFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);

// Flat colours as frames carry them; their RGB follows from the formula.
struct YuvColour
{
    uint8_t y, u, v;
    uint32_t Rgb() const { return Yuv601ToRgb(y, u, v); }
};
constexpr YuvColour kRed{81, 90, 240};
constexpr YuvColour kBlue{41, 240, 110};
constexpr YuvColour kGreen{145, 54, 34};

// A pixel of the window once it is near the expected colour, or after a
// generous bound: Wine's renderer draws late on a busy machine.
::testing::AssertionResult WindowColourBecomes(const TestWindow& window, int x, int y, uint32_t expected, int maxDiff);
