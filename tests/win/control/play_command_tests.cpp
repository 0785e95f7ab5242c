// Every play command in every play state: the new state, the events posted
// (with their order), the position and the result.
#include <ostream>

#include "tests/win/control/PlaybackFixture.h"

namespace {

// The state set up before the command: Stopped is the fixture's initial state, Playing starts a
// pass and waits for two shown frames, and Paused starts suspended.
enum class Setup { Stopped, Playing, Paused };
enum class Command { StartPlay, StartSuspended, Pause, Stop, Seek, Prev, Next };
// How the position after the command is checked, against Row::ms or against the position read just
// before the command.
enum class TimeRule { Any, Zero, Exactly, AtLeast, KeptFromRequest };

// One row of the transition table: the starting state, the command, and the state, events and
// position expected afterwards.
struct Row
{
    const char* name;
    Setup setup;
    Command command;
    PlayState state;
    std::vector<DISPID> events; // posted by the command (and the pass it ends)
    TimeRule time;
    double ms; // Seek's argument; the time rule's value
};

// Lets gtest print a failing row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

class PlayCommandTest : public PlaybackTest, public ::testing::WithParamInterface<Row>
{
protected:
    // Maps each Command to one call on the control; StartSuspended is StartPlay with VARIANT_TRUE,
    // and Seek alone uses ms.
    HRESULT Run(Command command, double ms)
    {
        switch (command) {
        case Command::StartPlay: return control->StartPlay(VARIANT_FALSE);
        case Command::StartSuspended: return control->StartPlay(VARIANT_TRUE);
        case Command::Pause: return control->PausePlay();
        case Command::Stop: return control->StopPlay();
        case Command::Seek: return control->Seek(ms);
        case Command::Prev: return control->PrevFrame();
        case Command::Next: return control->NextFrame();
        }
        // Reached only for a value outside the enum; E_UNEXPECTED then fails the S_OK check.
        return E_UNEXPECTED;
    }
};

TEST_P(PlayCommandTest, Transition)
{
    const Row& row = GetParam();
    Script(1000, 0); // 40 s of video without sound: the steady clock
    // The number of events the setup itself posted: one for either start, none when stopped; the
    // check below keeps these apart from the command's.
    size_t before = 0;
    if (row.setup == Setup::Playing) {
        ASSERT_EQ(S_OK, control->StartPlay(VARIANT_FALSE));
        ASSERT_TRUE(WaitShown(2)) << "the pass paces frames";
        before = 1;
    } else if (row.setup == Setup::Paused) {
        ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
        before = 1;
    }
    ASSERT_EQ(before, EventsAfter(before).size());
    const double timeBefore = Time();

    EXPECT_EQ(S_OK, Run(row.command, row.ms));

    // Asks for the setup's events plus the row's, then erases the setup's. For example,
    // PlayingStop has before 1 and two row events, so three are read and the last two are
    // compared.
    std::vector<DISPID> events = EventsAfter(before + row.events.size());
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(row.events, events);
    EXPECT_EQ(row.state, State());
    const double time = Time();
    switch (row.time) {
    case TimeRule::Any: break;
    case TimeRule::Zero: EXPECT_EQ(0.0, time); break;
    case TimeRule::Exactly: EXPECT_EQ(row.ms, time); break;
    case TimeRule::AtLeast: EXPECT_GE(time, row.ms); break;
    // A pause keeps the position reached at the request, so it may not lie before the time read
    // earlier and must be past zero.
    case TimeRule::KeptFromRequest:
        EXPECT_GE(time, timeBefore) << "the position of the request";
        EXPECT_GT(time, 0.0);
        break;
    }
}

// Short aliases that keep the table rows on one line.
constexpr PlayState kStopped = PlayState::Stopped;
constexpr PlayState kPlaying = PlayState::Playing;
constexpr PlayState kPaused = PlayState::Paused;

const std::vector<DISPID> kNone;
const std::vector<DISPID> kChange{kDispOnChangeState};
const std::vector<DISPID> kTwice{kDispOnChangeState, kDispOnChangeState};

// From Stopped only the two starts change the state; the other commands still return S_OK but post
// nothing and leave the position at 0. PlayingStop and PlayingSeek post two events each.
// PausedSeek moves to exactly 2000 with no event, and Prev and Next post nothing in any state.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayCommandTest,
    ::testing::Values(
        Row{"StoppedStart", Setup::Stopped, Command::StartPlay, kPlaying, kChange, TimeRule::Any, 0.0},
        Row{"StoppedStartSuspended", Setup::Stopped, Command::StartSuspended, kPaused, kChange, TimeRule::Zero, 0.0},
        Row{"StoppedPause", Setup::Stopped, Command::Pause, kStopped, kNone, TimeRule::Zero, 0.0},
        Row{"StoppedStop", Setup::Stopped, Command::Stop, kStopped, kNone, TimeRule::Zero, 0.0},
        Row{"StoppedSeek", Setup::Stopped, Command::Seek, kStopped, kNone, TimeRule::Zero, 2000.0},
        Row{"StoppedPrev", Setup::Stopped, Command::Prev, kStopped, kNone, TimeRule::Zero, 0.0},
        Row{"StoppedNext", Setup::Stopped, Command::Next, kStopped, kNone, TimeRule::Zero, 0.0},
        Row{"PlayingStart", Setup::Playing, Command::StartPlay, kPlaying, kNone, TimeRule::Any, 0.0},
        Row{"PlayingStartSuspended", Setup::Playing, Command::StartSuspended, kPlaying, kNone, TimeRule::Any, 0.0},
        Row{"PlayingPause", Setup::Playing, Command::Pause, kPaused, kChange, TimeRule::KeptFromRequest, 0.0},
        Row{"PlayingStop", Setup::Playing, Command::Stop, kStopped, kTwice, TimeRule::Zero, 0.0},
        Row{"PlayingSeek", Setup::Playing, Command::Seek, kPlaying, kTwice, TimeRule::AtLeast, 2000.0},
        Row{"PlayingPrev", Setup::Playing, Command::Prev, kPlaying, kNone, TimeRule::Any, 0.0},
        Row{"PlayingNext", Setup::Playing, Command::Next, kPlaying, kNone, TimeRule::Any, 0.0},
        Row{"PausedStart", Setup::Paused, Command::StartPlay, kPlaying, kChange, TimeRule::Any, 0.0},
        Row{"PausedStartSuspended", Setup::Paused, Command::StartSuspended, kPaused, kNone, TimeRule::Zero, 0.0},
        Row{"PausedPause", Setup::Paused, Command::Pause, kPaused, kNone, TimeRule::Zero, 0.0},
        Row{"PausedStop", Setup::Paused, Command::Stop, kStopped, kChange, TimeRule::Zero, 0.0},
        Row{"PausedSeek", Setup::Paused, Command::Seek, kPaused, kNone, TimeRule::Exactly, 2000.0},
        Row{"PausedPrev", Setup::Paused, Command::Prev, kPaused, kNone, TimeRule::Zero, 0.0},
        Row{"PausedNext", Setup::Paused, Command::Next, kPaused, kNone, TimeRule::Zero, 0.0}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The error information of the control's own failures.
void ExpectErrorInfo(const wchar_t* text)
{
    // GetErrorInfo hands over the thread's error object and clears it; the ASSERTs end this helper
    // early, leaving the failure recorded on the calling test.
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    ASSERT_NE(nullptr, info);
    GUID guid{};
    info->GetGUID(&guid);
    // The error must name IID_ITarvex5 as its source interface.
    EXPECT_TRUE(IsEqualGUID(IID_ITarvex5, guid));
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_STREQ(text, description);
    // GetDescription allocates the BSTR, so it is freed here; a null one is also accepted.
    SysFreeString(description);
    info->Release();
}

// With no source the start fails and has no side effect: the state stays Stopped and no event is
// posted.
TEST_F(PlaybackTest, StartWithoutSourceIsInvalidArgument)
{
    ControlTestAccess::SetSource(*Impl(control), nullptr);
    EXPECT_EQ(static_cast<HRESULT>(0x80040308), control->StartPlay(VARIANT_FALSE));
    ExpectErrorInfo(L"Invalid argument.");
    EXPECT_EQ(PlayState::Stopped, State());
    EXPECT_TRUE(EventsAfter(0).empty());
}

TEST_F(PlaybackTest, StartWithNeitherStreamIsInvalidArgument)
{
    Script(5, 5);
    view->SetValid(false); // so no video
    // The source is put back here, so the failure below comes from the missing streams and not
    // from a missing source.
    ControlTestAccess::SetSource(*Impl(control), source);
    source->SetAudio(0);   // and no audio
    EXPECT_EQ(static_cast<HRESULT>(0x80040308), control->StartPlay(VARIANT_FALSE));
    ExpectErrorInfo(L"Invalid argument.");
    EXPECT_EQ(PlayState::Stopped, State());
    EXPECT_EQ(0.0, Time());
    EXPECT_TRUE(EventsAfter(0).empty());
    EXPECT_EQ(0, view->Count("Open")) << "an invalid view is not opened";
}

} // namespace
