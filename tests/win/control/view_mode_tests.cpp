#include "tests/win/control/PlaybackFixture.h"
#include "tests/win/support/ImportPatch.h"

// The host's side of the view and the source while playback runs: a view
// mode change during a pass, a mode retried after its view could not be
// made, and a source taken away while playing.

namespace {

using ViewModeTest = PlaybackTest;

TEST_F(ViewModeTest, SameModeKeepsTheView)
{
    EXPECT_EQ(S_OK, control->SetViewMode(0)); // the mode the control was made with
    EXPECT_EQ(S_OK, control->OnPaint());
    EXPECT_EQ(1, view->Count("OnPaint")) << "the view is still the current one";
    EXPECT_EQ(1, viewLive->Alive());
}

// The host does not wait for the pass; the old view lives until the pass
// lets go of it and is deleted with no thread inside.
TEST_F(ViewModeTest, NewModeReplacesTheViewWhileAPassPresentsThroughIt)
{
    Script(1000, 0);
    view->BlockIn("RedrawData");
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(view->WaitBlocked(30000));

    EXPECT_EQ(S_OK, control->SetViewMode(10));
    zav::CRefPtr<FakeVideoView> old = std::move(view);
    old->Unblock();
    old.Reset();
    EXPECT_TRUE(Eventually([&] { return viewLive->Alive() == 0; })) << "the pass let the old view go";
    EXPECT_EQ(0, viewLive->DeletedInUse());
    EXPECT_EQ(S_OK, control->StopPlay());
    EXPECT_EQ(PlayState::Stopped, State());
}

LONG g_failCriticalSections = 0;
using InitCsFn = BOOL(WINAPI*)(LPCRITICAL_SECTION, DWORD);
InitCsFn g_initCs = nullptr;

BOOL WINAPI FailingInitCs(LPCRITICAL_SECTION cs, DWORD spin)
{
    if (InterlockedDecrement(&g_failCriticalSections) >= 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return g_initCs(cs, spin);
}

// The view's lock cannot be made: the control is left without a view, and
// asking for the same mode again makes it.
TEST_F(ViewModeTest, SameModeAfterAFailedCreationMakesTheView)
{
    {
        ImportPatch patch("kernel32.dll", "InitializeCriticalSectionAndSpinCount",
                          reinterpret_cast<void*>(&FailingInitCs));
        ASSERT_TRUE(patch.Found());
        g_initCs = reinterpret_cast<InitCsFn>(patch.Original());
        g_failCriticalSections = 1;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), control->SetViewMode(10));
        g_failCriticalSections = 0;
    }
    EXPECT_EQ(1, viewLive->Alive()) << "the fake is held by the test alone";
    EXPECT_EQ(static_cast<HRESULT>(0x80040305), control->put_WindowHandle(0)) << "no view";

    EXPECT_EQ(S_OK, control->SetViewMode(10));
    EXPECT_EQ(S_OK, control->put_WindowHandle(0)) << "a view again";
    EXPECT_EQ(S_OK, control->SetViewMode(10));
}

// A source taken away while playing ends the run as StopPlay does.
TEST_F(ViewModeTest, NullSourceWhilePlayingStops)
{
    Script(1000, 0);
    ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
    ASSERT_TRUE(WaitShown(2));

    EXPECT_EQ(S_OK, control->put_mediaSrc(nullptr));
    EXPECT_EQ(PlayState::Stopped, State());
    EXPECT_EQ(0.0, Time());
    EXPECT_EQ((std::vector<DISPID>{kDispOnChangeState, kDispOnChangeState, kDispOnChangeState}), EventsAfter(3))
        << "start, the pass's end, the stop";
    IUnknown* none = reinterpret_cast<IUnknown*>(0xdeadbeefULL);
    EXPECT_EQ(S_OK, control->get_mediaSrc(&none));
    EXPECT_EQ(nullptr, none);
}

} // namespace
