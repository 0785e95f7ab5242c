#include "tests/win/views/EraseHandlerFixture.h"

// The DirectDraw views, on Wine's gdi renderer (gdi_renderer_main.cpp):
// every row, the OnSize one too, and the bars read back.

namespace {

constexpr EraseHandlerView kDirectDrawViews[] = {{"Yuv", 0, true}, {"Rgb", 10, true}};

INSTANTIATE_TEST_SUITE_P(DirectDraw, EraseHandlerTest,
                         ::testing::Combine(::testing::ValuesIn(kDirectDrawViews),
                                            ::testing::ValuesIn(kEraseHandlerRows)),
                         EraseHandlerCaseName);
INSTANTIATE_TEST_SUITE_P(DirectDrawOnSize, EraseHandlerTest,
                         ::testing::Combine(::testing::ValuesIn(kDirectDrawViews),
                                            ::testing::Values(kEraseHandlerResizeRow)),
                         EraseHandlerCaseName);

} // namespace
