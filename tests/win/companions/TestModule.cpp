#include "com/Module.h"

#include "ColorConvert.h"

namespace {

zav::CDllModule& TestModule()
{
    static zav::CDllModule module(nullptr, 0, nullptr, nullptr, 0);
    return module;
}

// Made before any test runs, so every object locks it; the colour tables as
// the DLL's attach would make them.
const bool kReady = (TestModule(), InitColorTables(), true);

} // namespace
