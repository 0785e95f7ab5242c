#include "tests/win/views/EraseHandlerFixture.h"

// The DirectShow view, on Wine's default renderer, through the stepping
// stand-in graph: the order only, since Wine's VMR cannot repaint. Its
// OnSize paints nothing.

namespace {

INSTANTIATE_TEST_SUITE_P(DirectShow, EraseHandlerTest,
                         ::testing::Combine(::testing::Values(EraseHandlerView{"DirectShow", 1, false}),
                                            ::testing::ValuesIn(kEraseHandlerRows)),
                         EraseHandlerCaseName);

} // namespace
