// Ending playback and the control while a companion blocks, the view
// handed over while the pass presents through it, and a queue that cannot
// start its readers.
#include <process.h>

#include "tests/win/control/PlaybackFixture.h"
#include "tests/win/support/ImportPatch.h"

namespace {

using ShutdownTest = PlaybackTest;

// The pass and the release give up on a reader stuck in the source after
// the queue's bound; the reader finishes alone once the source lets go.
TEST_F(ShutdownTest, ReleaseWithTheSourceBlockedInARead)
{
    Script(1000, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(WaitShown(2));
    source->BlockReads(FakeSampleSource::Stream::Video);
    ASSERT_TRUE(source->WaitBlocked(30000));
    const ULONGLONG start = GetTickCount64();
    ReleaseControl();
    EXPECT_LT(GetTickCount64() - start, 40000u) << "the reader bound (20 s) and the worker bounds";
    source->Unblock();
    ExpectEverythingBack();
}

TEST_F(ShutdownTest, ReleaseWithASinkBlockedInOnChangeState)
{
    sink.blockIn = kDispOnChangeState;
    Script(1000, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(WaitShown(2));
    const ULONGLONG start = GetTickCount64();
    ReleaseControl();
    EXPECT_LT(GetTickCount64() - start, 15000u) << "the event thread's bound (5 s)";
    sink.Unblock();
    ExpectEverythingBack();
}

TEST_F(ShutdownTest, ReleaseWithTheViewBlockedInAPresent)
{
    Script(1000, 0);
    view->BlockIn("RedrawData");
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(view->WaitBlocked(30000));
    const ULONGLONG start = GetTickCount64();
    ReleaseControl();
    EXPECT_LT(GetTickCount64() - start, 20000u) << "the pass's bound and the thread's (5 s each)";
    view->Unblock();
    ExpectEverythingBack();
    view.Reset();
    EXPECT_TRUE(Eventually([&] { return viewLive->Alive() == 0; }));
}

// The host replaces the view while the pass is inside it: the host does not
// wait, the old view lives until the pass lets go, the next frames go to
// the new one.
TEST_F(ShutdownTest, ReplacedViewLivesUntilThePassLetsGo)
{
    Script(1000, 0);
    view->BlockIn("RedrawData");
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(view->WaitBlocked(30000));
    zav::CRefPtr<FakeVideoView> second = FakeVideoView::Create(viewLive);
    ASSERT_TRUE(second->Open());
    ControlTestAccess::SetView(*Impl(control), second); // returns while the pass is inside the old view
    zav::CRefPtr<FakeVideoView> first = std::move(view);
    view = second;
    const size_t firstCalls = first->Calls().size();
    first->Unblock();
    EXPECT_TRUE(WaitShown(2)) << "frames reach the new view";
    EXPECT_EQ(firstCalls, first->Calls().size()) << "the old view got no call after the one in progress";
    first.Reset();
    EXPECT_TRUE(Eventually([&] { return viewLive->Alive() == 1; })) << "the old view is gone";
    EXPECT_EQ(S_OK, control->StopPlay());
    EXPECT_EQ(-1, second->CurrentIndex()) << "StopPlay dropped the picture";
}

uintptr_t __cdecl NoThread(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

TEST_F(ShutdownTest, StartFailsWhenTheQueueCannotStartItsReaders)
{
    Script(100, 0);
    {
        ImportPatch patch("msvcrt.dll", "_beginthreadex", reinterpret_cast<void*>(&NoThread));
        ASSERT_TRUE(patch.Found());
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), control->StartPlay(VARIANT_FALSE));
    }
    EXPECT_EQ(PlayState::Stopped, State());
    EXPECT_TRUE(EventsAfter(0).empty());

    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(WaitShown(2));
    {
        ImportPatch patch("msvcrt.dll", "_beginthreadex", reinterpret_cast<void*>(&NoThread));
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), control->PausePlay());
    }
    EXPECT_EQ(PlayState::Paused, State());
    EXPECT_EQ(S_OK, control->NextFrame()) << "the queue is stopped: nothing to show, no wait";
    EXPECT_EQ(S_OK, control->StopPlay());
}

} // namespace
