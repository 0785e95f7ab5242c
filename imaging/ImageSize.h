#pragma once
#include <cstdint>

namespace imaging {

// A picture size in pixels, width then height, laid out like Win32's SIZE so
// the views can pass theirs straight through.
struct ImageSize
{
    int32_t width;
    int32_t height;
};

} // namespace imaging
