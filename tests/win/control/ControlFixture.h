#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "TestSupport.h"
#include "com/ComObject.h"
#include "control/AudioEvents.h"
#include "control/Tarvex5.h"
#include "views/VideoView.h"
#include "zavtarvex5.h"

// The control linked into the test: a module of the test's own keeps the
// lock count the objects take.
zav::CDllModule& TestModule();

struct ControlTestAccess
{
    static CMediaQueue& Queue(CTarvex5& control) { return control.m_queue; }
    // The sink the control made for the player's events.
    static IDispatch* AudioSink(CTarvex5& control) { return control.m_spAudioEvents.Get(); }
    // In place of the host's properties, which the tests here do not test.
    static void SetSource(CTarvex5& control, ISampleSource* source)
    {
        control.m_spMediaSrc = source;
        control.m_queue.SetSource(source);
    }
    static void SetView(CTarvex5& control, zav::CRefPtr<CVideoView> view) { control.ReplaceView(std::move(view)); }
    static void SetMarks(CTarvex5& control, int high, int low)
    {
        control.m_nMaxVideoBufferSize = high;
        control.m_nCritVideoBufferSize = low;
    }
    static void SetFormatOverrides(CTarvex5& control, IVideoFormat* video, IAudioFormat* audio)
    {
        control.m_spVideoFormat = video;
        control.m_spAudioFormat = audio;
    }
    // What the named parameters configure.
    static COLORREF Background(CTarvex5& control) { return control.m_clrBackground; }
    static int MaxVideoBuffer(CTarvex5& control) { return control.m_nMaxVideoBufferSize; }
    static int CritVideoBuffer(CTarvex5& control) { return control.m_nCritVideoBufferSize; }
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
