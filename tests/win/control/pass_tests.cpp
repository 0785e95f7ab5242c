// Playback passes: priming, the first frame, pacing on either clock, late
// frames, the hold of the last frame and the end of a pass.
#include "tests/win/control/PlaybackFixture.h"

namespace {

double MsBetween(long long fromQpc, long long toQpc)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(toQpc - fromQpc) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

long long QpcNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

long long FirstShownAt(FakeVideoView& view)
{
    for (const FakeVideoView::Call& call : view.Calls())
        if (call.op == "SendData" && call.flag)
            return call.qpc;
    return 0;
}

const std::vector<DISPID> kStartThenEnd{kDispOnChangeState, kDispOnChangeState, kDispOnEndPlay};

TEST_F(PlaybackTest, VideoWithoutAnyFrameEndsAtOnce)
{
    Script(1, 0);
    source->RefuseVideoAt(0); // the one object read is no frame
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    EXPECT_EQ(kStartThenEnd, EventsAfter(3));
    EXPECT_EQ(PlayState::Paused, State());
    EXPECT_EQ(0.0, Time());
    EXPECT_TRUE(view->Shown().empty());
}

TEST_F(PlaybackTest, SingleFrameIsShownAtOnceAndHeldForItsDuration)
{
    Script(1, 0);
    source->SetVideo(1, 0.0, 300.0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(Eventually([&] { return State() == PlayState::Paused && Events().size() >= 3; }));
    const long long endSeen = QpcNow();
    EXPECT_EQ(kStartThenEnd, EventsAfter(3));
    EXPECT_EQ(std::vector<int>{0}, view->Shown());
    // Seen no earlier than the hold (a timer may fire a little early).
    EXPECT_GE(MsBetween(FirstShownAt(*view), endSeen), 280.0);
    EXPECT_EQ(0.0, Time());
}

struct PrimeCase
{
    int highMark;
    int framesBeforeBlock;
    bool shownWhileBlocked;
};

class PrimeTest : public PlaybackTest, public ::testing::WithParamInterface<PrimeCase> {};

// The first frame waits for min(high mark, 4) frames.
TEST_P(PrimeTest, FirstFrameWaitsForThePrimingCount)
{
    const PrimeCase& c = GetParam();
    Script(100, 0);
    ControlTestAccess::SetMarks(*Impl(control), c.highMark, 1);
    source->BlockReadsFrom(FakeSampleSource::Stream::Video, c.framesBeforeBlock);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(source->WaitBlocked(30000));
    if (c.shownWhileBlocked) {
        EXPECT_TRUE(WaitShown(1));
    } else {
        Sleep(500);
        EXPECT_TRUE(view->Shown().empty()) << "shown with fewer frames than the priming count";
    }
    source->Unblock();
    EXPECT_TRUE(WaitShown(2));
    EXPECT_EQ(S_OK, control->StopPlay());
}

INSTANTIATE_TEST_SUITE_P(Marks, PrimeTest,
                         ::testing::Values(PrimeCase{7, 3, false}, PrimeCase{7, 4, true}, PrimeCase{2, 2, true}));

// A present that comes far too late makes the next frames late: the queue
// skips ahead to the clock instead of showing them one by one.
TEST_F(PlaybackTest, LateFramesAreSkipped)
{
    Script(1000, 0);
    view->BlockIn("RedrawData");
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(view->WaitBlocked(30000)); // presenting frame 1
    Sleep(600);                            // some 15 frames
    view->Unblock();
    ASSERT_TRUE(WaitShown(4));
    const std::vector<int> shown = view->Shown();
    EXPECT_EQ(0, shown[0]);
    EXPECT_EQ(1, shown[1]);
    EXPECT_GT(shown[2], 3) << "the frames that fell behind were skipped";
    EXPECT_EQ(S_OK, control->StopPlay());
}

TEST_F(PlaybackTest, FramesOnTimeAreAllShownInOrder)
{
    Script(12, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    EXPECT_EQ(kStartThenEnd, EventsAfter(3));
    std::vector<int> all(12);
    for (int i = 0; i < 12; ++i)
        all[i] = i;
    EXPECT_EQ(all, view->Shown());
    // The first frame is shown at once; every further one is prepared, then
    // presented after its wait, both on the playback thread.
    const std::vector<FakeVideoView::Call> calls = view->Calls();
    DWORD passThread = 0;
    int prepared = 0;
    for (const FakeVideoView::Call& call : calls) {
        if (call.op == "SendData" && !call.flag) {
            ++prepared;
            passThread = passThread ? passThread : call.thread;
            EXPECT_EQ(passThread, call.thread);
        }
    }
    EXPECT_EQ(11, prepared);
    EXPECT_NE(GetCurrentThreadId(), passThread);
}

enum class AudioEnd { PlayedOut, PlayerStopped };

class AudioClockTest : public PlaybackTest, public ::testing::WithParamInterface<AudioEnd> {};

// While sound is to come, a position that stands still holds the clock
// there; the steady clock takes over only once the sound has played out or
// the player stopped.
TEST_P(AudioClockTest, StillPositionHoldsTheClockUntilTheSoundEnds)
{
    Script(1000, 8); // 400 ms of sound, 40 s of video
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(Eventually([&] { return player->HeldChunks() == 8; }));
    player->Consume(100.0);
    ASSERT_TRUE(Eventually([&] { return Time() == 100.0; }));
    Sleep(300);
    EXPECT_EQ(100.0, Time()) << "more sound is to come";
    if (GetParam() == AudioEnd::PlayedOut)
        player->PlayOut(); // stands still at 400 ms, all completed
    else
        player->Stop();
    EXPECT_TRUE(Eventually([&] { return Time() > 600.0; })) << "the steady clock goes on";
    EXPECT_EQ(PlayState::Playing, State());
    EXPECT_EQ(S_OK, control->StopPlay());
}

INSTANTIATE_TEST_SUITE_P(Ends, AudioClockTest, ::testing::Values(AudioEnd::PlayedOut, AudioEnd::PlayerStopped));

class AudioOnlyTest : public PlaybackTest, public ::testing::WithParamInterface<AudioEnd> {};

// Without video the pass follows the player; it ends as at the end of the
// media when the player stops, and also when the sound has played out from
// a player that never says so.
TEST_P(AudioOnlyTest, EndsWhenTheSoundEnds)
{
    Script(0, 8);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(Eventually([&] { return player->HeldChunks() == 8; }));
    player->Consume(150.0);
    EXPECT_TRUE(Eventually([&] { return Time() == 150.0; }));
    EXPECT_EQ(PlayState::Playing, State());
    if (GetParam() == AudioEnd::PlayedOut)
        player->PlayOut();
    else
        player->Stop();
    EXPECT_EQ(kStartThenEnd, EventsAfter(3));
    EXPECT_EQ(PlayState::Paused, State());
    EXPECT_EQ(0.0, Time());
}

INSTANTIATE_TEST_SUITE_P(Ends, AudioOnlyTest, ::testing::Values(AudioEnd::PlayedOut, AudioEnd::PlayerStopped));

TEST_F(PlaybackTest, PauseDuringALongWaitPresentsAtOnce)
{
    Script(10, 0);
    source->SetVideo(10, 0.0, 5000.0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(WaitShown(1));
    ASSERT_TRUE(Eventually([&] { return view->Count("SendData") >= 2; })) << "frame 1 prepared";
    Sleep(300);
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(S_OK, control->PausePlay());
    EXPECT_LT(GetTickCount64() - before, 3000u) << "not the 5 s wait";
    EXPECT_EQ((std::vector<int>{0, 1}), view->Shown());
    EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState}), EventsAfter(2));
    EXPECT_EQ(PlayState::Paused, State());
    EXPECT_GT(Time(), 0.0);
    EXPECT_LT(Time(), 5000.0);
}

} // namespace
