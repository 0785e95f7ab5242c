#include "com/Module.h"

#include "imaging/ImagingInit.h"

namespace {

zav::CDllModule& TestModule()
{
    static zav::CDllModule module(nullptr, 0, nullptr, nullptr, 0);
    return module;
}

// Made before any test runs, so every object locks it; the imaging code
// started as the DLL's attach starts it.
const bool kReady = (TestModule(), imaging::InitImaging(), true);

} // namespace
