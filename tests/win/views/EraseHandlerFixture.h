#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "com/Event.h"
#include "tests/win/control/ControlFixture.h"
#include "tests/win/dshow/QuartzStandIn.h"
#include "tests/win/fakes/FakeSampleSource.h"
#include "tests/win/support/TestThread.h"
#include "tests/win/views/ViewFixture.h"

// A host's WM_ERASEBKGND handler calls the control while another thread's
// command holds the main lock and needs the view. The notification that
// ran the handler (OnPaint, or OnSize in the DirectDraw views) holds no
// lock then, so both calls return, in every view, and the DirectDraw views
// still paint the bars. The order is made certain, not timed: the other
// call, or the pass, is held where it holds the lock until the handler is
// about to make its own call.
//
// The rows are defined once here; each program instantiates them for the
// views its renderer can show: the DirectDraw views on Wine's gdi renderer,
// whose pixels are read back; the DirectShow view on the default one, whose
// VMR cannot make its device on the gdi renderer.

struct EraseHandlerView
{
    const char* name;
    long mode;
    bool directDraw; // the bars are read back
};

inline void PrintTo(const EraseHandlerView& view, std::ostream* os) { *os << view.name; }

enum class RowStart { Stopped, Paused, Playing };

// The other thread's call.
enum class OtherCall { None, NextFrame, SendData, PausedSeek, FreshStart, PutVideoFormat, PlayingSeek };

// Where the other call, or the pass, waits until the handler is about to
// call, and how the handler knows it is there.
enum class HeldAt {
    FrameStartTime, // the head frame's GetStartTime, under the main lock
    SourceSeek,     // the source's SeekVideoStream, under the main lock
    HasVideoStream, // the source's HasVideoStream, under the main lock
    FormatQuery,    // the host format's QueryInterface, under the main lock
    // Seen holding the main lock, or the picture lock; held further in the
    // view's transform, if it gets there.
    MainLock,
    PictureLock,
    // The pass, at its next frame's GetStartTime, from before the paint: it
    // presents next. A call, if any, seen holding the main lock.
    PassPresent,
};

enum class HandlerCall { GetWindowHandle, RedrawData, StopPlay, PausePlay };

// What sends WM_ERASEBKGND: a paint (InvalidateRect + UpdateWindow), or a
// resize, whose OnSize the DirectDraw views paint from.
enum class Trigger { Paint, Resize };

struct EraseHandlerRow
{
    const char* name;
    RowStart start;
    OtherCall other;
    HeldAt held;
    HandlerCall handler;
    PlayState after;
    Trigger trigger;
};

inline void PrintTo(const EraseHandlerRow& row, std::ostream* os) { *os << row.name; }

inline constexpr EraseHandlerRow kEraseHandlerRows[] = {
    {"NextFrameWindowHandle", RowStart::Paused, OtherCall::NextFrame, HeldAt::FrameStartTime,
     HandlerCall::GetWindowHandle, PlayState::Paused, Trigger::Paint},
    {"NextFrameRedrawData", RowStart::Paused, OtherCall::NextFrame, HeldAt::FrameStartTime, HandlerCall::RedrawData,
     PlayState::Paused, Trigger::Paint},
    {"SendDataWindowHandle", RowStart::Paused, OtherCall::SendData, HeldAt::MainLock, HandlerCall::GetWindowHandle,
     PlayState::Paused, Trigger::Paint},
    {"PausedSeekWindowHandle", RowStart::Paused, OtherCall::PausedSeek, HeldAt::SourceSeek,
     HandlerCall::GetWindowHandle, PlayState::Paused, Trigger::Paint},
    {"FreshStartRedrawData", RowStart::Stopped, OtherCall::FreshStart, HeldAt::HasVideoStream,
     HandlerCall::RedrawData, PlayState::Playing, Trigger::Paint},
    {"PutVideoFormatWindowHandle", RowStart::Playing, OtherCall::PutVideoFormat, HeldAt::FormatQuery,
     HandlerCall::GetWindowHandle, PlayState::Playing, Trigger::Paint},
    {"PlayingSeekWindowHandle", RowStart::Playing, OtherCall::PlayingSeek, HeldAt::PassPresent,
     HandlerCall::GetWindowHandle, PlayState::Playing, Trigger::Paint},
    // The step holds the picture lock, which the stop's drop of the picture
    // needs.
    {"NextFrameStopPlay", RowStart::Paused, OtherCall::NextFrame, HeldAt::PictureLock, HandlerCall::StopPlay,
     PlayState::Stopped, Trigger::Paint},
    {"PlayingStopPlay", RowStart::Playing, OtherCall::None, HeldAt::PassPresent, HandlerCall::StopPlay,
     PlayState::Stopped, Trigger::Paint},
    {"PlayingPausePlay", RowStart::Playing, OtherCall::None, HeldAt::PassPresent, HandlerCall::PausePlay,
     PlayState::Paused, Trigger::Paint},
};
// The DirectDraw views paint from OnSize too.
inline constexpr EraseHandlerRow kEraseHandlerResizeRow{
    "NextFrameWindowHandleOnSize", RowStart::Paused, OtherCall::NextFrame, HeldAt::FrameStartTime,
    HandlerCall::GetWindowHandle, PlayState::Paused, Trigger::Resize};

using EraseHandlerCase = std::tuple<EraseHandlerView, EraseHandlerRow>;

std::string EraseHandlerCaseName(const ::testing::TestParamInfo<EraseHandlerCase>& info);

// The control in a view mode, with a background colour, on a window of the
// test's thread that forwards its notifications to it; a source of long
// frames; no audio player.
class EraseHandlerTest : public ViewFixture, public ::testing::WithParamInterface<EraseHandlerCase>
{
protected:
    void SetUp() override;
    void TearDown() override;

    const EraseHandlerView& View() const { return std::get<0>(GetParam()); }
    const EraseHandlerRow& Row() const { return std::get<1>(GetParam()); }
    PlayState State() const;
    uint32_t Bar() const;
    void FillWindow(COLORREF colour);

    // Where a call waits: it tells it is there, then waits for the handler.
    std::function<void()> HoldHere();
    // Sets the hold of the row's call, inside the handler.
    void Arm(HeldAt held);
    // Whether the call is where the row holds it, within the bound.
    bool Reached(HeldAt held);
    HRESULT MakeOtherCall(OtherCall other);
    HRESULT MakeHandlerCall(HandlerCall handler);

    // The control has no audio player: the passes run on the steady clock.
    ClassRegistration m_noPlayer{CLSID_Quenda5, [](REFIID, void**) { return REGDB_E_CLASSNOTREG; }};
    // Registered before the control is made, revoked after it has gone.
    std::unique_ptr<CQuartzStandIn> m_graphs;
    std::unique_ptr<CQuartzStandIn> m_renderers;
    ITarvex5* m_control = nullptr;
    FakeSampleSource* m_source = nullptr;
    zav::CComPtr<FakeVideoFormat> m_otherFormat; // put_videoFormat's
    zav::CEvent m_reached{zav::EventReset::Manual};
    zav::CEvent m_go{zav::EventReset::Manual};
    std::optional<TestThread> m_other; // started by the handler
};
