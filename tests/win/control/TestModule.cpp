#include "tests/win/control/ControlFixture.h"

zav::CDllModule& TestModule()
{
    static zav::CDllModule module(nullptr, 0, nullptr, nullptr, 0);
    return module;
}

namespace {
// Made before any test runs, so every object locks it.
const bool kModuleMade = (TestModule(), true);
} // namespace
