#pragma once

#include <memory>
#include <vector>

#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/FakeAudioPlayer.h"
#include "tests/win/fakes/FakeFormats.h"
#include "tests/win/fakes/FakeSampleSource.h"
#include "tests/win/fakes/FakeVideoView.h"
#include "tests/win/fakes/RecordingSink.h"

// The control with fake companions around it: a scripted source, a player
// without sound (or none), a recording view and a host sink. Every fake's
// references are checked back to the test's own at the end.
class PlaybackTest : public ControlTest
{
protected:
    static constexpr double kFrameMs = 40.0; // 25 frames per second

    // withPlayer false: the player cannot be created, so runs have no sound.
    void SetUpControl(bool withPlayer = true);
    void SetUp() override { SetUpControl(); }
    void TearDown() override;

    // The source's script: frames of kFrameMs from 0, chunks of 50 ms; the
    // video stream's format reports fps (and answers IVideoFormat).
    void Script(int frames, int chunks, double fps = 25.0);

    // Lets go of the control as a host does; its last Release's count.
    ULONG ReleaseControl();
    // Once the control is gone: what a late worker (a reader abandoned in
    // the source, a worker past its bound) holds comes back when it is done.
    void ExpectEverythingBack();

    PlayState State();
    double Time();
    // The host's events without OnTimer, in order.
    std::vector<DISPID> Events() { return sink.IdsWithout(kDispOnTimer); }
    // Waits until n events have come, then a little longer so that one too
    // many would show.
    std::vector<DISPID> EventsAfter(size_t n);
    bool WaitState(PlayState state);
    bool WaitShown(size_t n);

    std::shared_ptr<FakeLiveCount> live = std::make_shared<FakeLiveCount>();
    std::shared_ptr<FakeLiveCount> viewLive = std::make_shared<FakeLiveCount>();
    FakeAudioPlayer* player = nullptr;
    FakeSampleSource* source = nullptr;
    zav::CRefPtr<FakeVideoView> view;
    RecordingSink sink{DIID__ITarvex5Events};
    ITarvex5* control = nullptr;

private:
    std::unique_ptr<ClassRegistration> m_registration;
    IConnectionPoint* m_cp = nullptr;
    DWORD m_cookie = 0;
};
