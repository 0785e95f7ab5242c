#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "com/ComObject.h"
#include "TestSupport.h"
#include "control/Tarvex5.h"
#include "zavtarvex5.h"

// The control linked into the test: a module of the test's own keeps the
// lock count the objects take.
zav::CDllModule& TestModule();

struct ControlTestAccess
{
    static CMediaQueue& Queue(CTarvex5& control) { return control.m_queue; }
};

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }

    static ITarvex5* Create()
    {
        ITarvex5* control = nullptr;
        EXPECT_EQ(S_OK, zav::CreateComObject<CTarvex5>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&control)));
        return control;
    }
    static CTarvex5* Impl(ITarvex5* control) { return static_cast<CTarvex5*>(control); }
};
