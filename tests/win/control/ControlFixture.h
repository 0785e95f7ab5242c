#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "com/ComObject.h"
#include "control/AudioEvents.h"
#include "control/Tarvex5.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/fakes/FakeAudioPlayer.h"
#include "tests/win/support/ScopedApartment.h"
#include "tests/win/support/TestSupport.h"
#include "views/VideoView.h"
#include "zavtarvex5.h"

// The control linked into the test: a module of the test's own keeps the
// lock count the objects take.
zav::CDllModule& TestModule();

struct ControlTestAccess
{
    static CMediaQueue& Queue(CTarvex5& control) { return control.m_queue; }
    // How long a stop waits for a reader stuck in the source.
    static void SetReaderStopBound(CTarvex5& control, DWORD ms) { control.m_queue.SetReaderStopTimeout(ms); }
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
    // Whether a thread other than the caller holds the main lock, or the
    // picture lock, at this moment.
    static bool MainLockHeldElsewhere(CTarvex5& control) { return HeldElsewhere(control.m_cs); }
    static bool PictureLockHeldElsewhere(CTarvex5& control) { return HeldElsewhere(control.m_csPicture); }

private:
    static bool HeldElsewhere(zav::CCriticalSection& lock)
    {
        if (!lock.TryEnter())
            return true;
        lock.Leave();
        return false;
    }
};

// The control's state as the host reads it, by name in a failure's message.
inline void PrintTo(PlayState state, std::ostream* os)
{
    switch (state) {
    case PlayState::Stopped: *os << "Stopped"; return;
    case PlayState::Playing: *os << "Playing"; return;
    case PlayState::Paused: *os << "Paused"; return;
    }
    *os << "PlayState(" << static_cast<int>(state) << ")";
}

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(m_apartment.Result()); }

    static ITarvex5* Create()
    {
        ITarvex5* control = nullptr;
        EXPECT_EQ(S_OK, zav::CreateComObject<CTarvex5>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&control)));
        return control;
    }
    static CTarvex5* Impl(ITarvex5* control) { return static_cast<CTarvex5*>(control); }
    // A fake player held by the test alone.
    static zav::CComPtr<FakeAudioPlayer> NewPlayer(bool withEvents)
    {
        zav::CComPtr<FakeAudioPlayer> player;
        player.Attach(FakeAudioPlayer::Create(withEvents));
        return player;
    }
    // What CoCreateInstance(CLSID_Quenda5) answers while registered: the
    // player, or a failure when there is none.
    static ClassRegistration::Create AnswerWith(IQuenda5* player)
    {
        return [player](REFIID riid, void** ppv) {
            return player ? player->QueryInterface(riid, ppv) : REGDB_E_CLASSNOTREG;
        };
    }

    ScopedApartment m_apartment;
};
