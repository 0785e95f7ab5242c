/*
 * Builds and tears down the control with its fakes, and gives tests polling helpers over the
 * state, time and events the control reports.
 */
#include "tests/win/control/PlaybackFixture.h"

void PlaybackTest::SetUpControl(bool withPlayer)
{
    ControlTest::SetUp();
    player = FakeAudioPlayer::Create();
    // The registration comes before Create, so whatever the control creates for CLSID_Quenda5
    // finds the fake player, or a failure when withPlayer is false.
    m_registration = std::make_unique<ClassRegistration>(CLSID_Quenda5, AnswerWith(withPlayer ? player : nullptr));
    source = FakeSampleSource::Create(live);
    view = FakeVideoView::Create(viewLive);
    control = Create();
    ASSERT_NE(nullptr, control);
    ControlTestAccess::SetView(*Impl(control), view);
    ControlTestAccess::SetSource(*Impl(control), source);
    ASSERT_EQ(S_OK, Impl(control)->FindConnectionPoint(DIID__ITarvex5Events, &m_cp));
    ASSERT_EQ(S_OK, m_cp->Advise(&sink, &m_cookie));
}

ULONG PlaybackTest::ReleaseControl()
{
    if (m_cp) {
        // Unadvise comes before the control's Release, so the sink's references go back while the
        // control still exists.
        m_cp->Unadvise(m_cookie);
        m_cp->Release();
        m_cp = nullptr;
    }
    const ULONG count = control ? control->Release() : 0;
    control = nullptr;
    return count;
}

void PlaybackTest::ExpectEverythingBack()
{
    // Polled, since a worker abandoned in the source can still hold a reference after the control
    // is gone; 1 is the test's own.
    EXPECT_TRUE(Eventually([&] { return source->RefCount() == 1; })) << "source";
    EXPECT_TRUE(Eventually([&] { return player->RefCount() == 1; })) << "player";
}

void PlaybackTest::TearDown()
{
    EXPECT_EQ(0u, ReleaseControl());
    m_registration.reset();
    view.Reset();
    EXPECT_EQ(0, viewLive->Alive()) << "a view was not let go";
    if (source) {
        // Only the test's own reference may remain; releasing it here lets the live count below
        // reach zero.
        EXPECT_EQ(1u, source->RefCount()) << "source";
        source->Release();
    }
    if (player) {
        EXPECT_EQ(1u, player->RefCount()) << "player";
        player->Release();
    }
    EXPECT_EQ(0, live->Alive()) << "frames, chunks or formats not released";
    EXPECT_EQ(0, sink.Refs());
    ControlTest::TearDown();
}

void PlaybackTest::Script(int frames, int chunks, double fps)
{
    source->SetVideo(frames, 0.0, kFrameMs);
    source->SetAudio(chunks);
    FakeVideoFormat* video = FakeVideoFormat::WithRate(fps, live);
    FakeAudioFormat* audio = FakeAudioFormat::Create(live);
    source->SetFormats(video, audio);
    video->Release();
    audio->Release();
}

PlayState PlaybackTest::State()
{
    // The -1 sentinel survives a failed get_State, and PrintTo then shows it as PlayState(-1).
    long state = -1;
    EXPECT_EQ(S_OK, control->get_State(&state));
    return static_cast<PlayState>(state);
}

double PlaybackTest::Time()
{
    double time = -1.0;
    EXPECT_EQ(S_OK, control->get_CurrentTime(&time));
    return time;
}

std::vector<DISPID> PlaybackTest::EventsAfter(size_t n)
{
    // The result of Eventually is ignored: past its bound, what arrived is returned even if fewer
    // than n, and the 200 ms sleep lets one event too many show.
    Eventually([&] { return Events().size() >= n; });
    Sleep(200);
    return Events();
}

bool PlaybackTest::WaitState(PlayState state)
{
    return Eventually([&] { return State() == state; });
}

bool PlaybackTest::WaitShown(size_t n)
{
    return Eventually([&] { return view->Shown().size() >= n; });
}
