/*
 * Tests how SendCommandEx reads the host's parameter object: which names it asks in what order,
 * what it stores, and whether and where it starts playback. CStartRecorder puts a record in place
 * of the start, so each case checks the start position and suspended flag asked for without
 * playing anything. A table of cases covers command values, positions and odd numbers. Further
 * tests cover stored configuration, a missing parameter object, and BSTR names that cannot be
 * allocated, counted by patching SysAllocString and SysFreeString.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/FakeCmdParams.h"
#include "tests/win/fakes/FakeSampleSource.h"
#include "tests/win/support/ImportPatch.h"

namespace {

const auto kMarker = reinterpret_cast<IUnknown*>(0xdeadbeefULL);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The control with its start routine recorded in place of starting: the
// named command is judged by what it asks of the start.
class CStartRecorder : public CTarvex5
{
public:
    struct Start
    {
        double startPos;
        double resumePos;
        VARIANT_BOOL suspended;
    };
    std::vector<Start> starts;

    // A failing start, as without a media source: the command still succeeds.
    HRESULT StartPlayAt(double startPos, double resumePos, VARIANT_BOOL suspended) override
    {
        starts.push_back({startPos, resumePos, suspended});
        // The failing result shows that SendCommandEx still answers S_OK when its start fails.
        return static_cast<HRESULT>(0x80040308);
    }
};

class CommandTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(S_OK, zav::CreateComObject<CStartRecorder>(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&m_control)));
    }
    void TearDown() override
    {
        // The source is detached before the control's last Release, so the source's own Release
        // must then return 0.
        if (m_source)
            ControlTestAccess::SetSource(*Impl(m_control), nullptr);
        EXPECT_EQ(0u, m_control->Release());
        if (m_source)
            EXPECT_EQ(0u, m_source->Release());
        ControlTest::TearDown();
    }

    CStartRecorder& Recorder() { return static_cast<CStartRecorder&>(*Impl(m_control)); }
    void UseSource(bool seekable)
    {
        m_source = FakeSampleSource::Create();
        m_source->SetSeekable(seekable);
        ControlTestAccess::SetSource(*Impl(m_control), m_source);
    }

    ITarvex5* m_control = nullptr;
    FakeSampleSource* m_source = nullptr;
};

enum class Source { None, Seekable, Unseekable };

struct CommandCase
{
    const char* name;
    ULONGLONG command;
    std::map<std::wstring, FakeCmdParams::Value> params;
    Source source;
    std::optional<double> start; // the position started at; none: no start
    VARIANT_BOOL suspended = VARIANT_FALSE;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTableTest : public CommandTest, public ::testing::WithParamInterface<CommandCase>
{
};

// Each case: the start asked for (or none), every name asked in the fixed
// order with its integer argument, the out-value cleared, and the parameter
// object let go.
TEST_P(CommandTableTest, ReadsTheParametersAndStartsAsAsked)
{
    const CommandCase& c = GetParam();
    if (c.source != Source::None)
        UseSource(c.source == Source::Seekable);
    FakeCmdParams* params = FakeCmdParams::Create(c.params);
    // A non-null marker, so the check below proves SendCommandEx writes null to the out-value.
    IUnknown* out = kMarker;

    EXPECT_EQ(S_OK, m_control->SendCommandEx(c.command, params, &out));

    EXPECT_EQ(nullptr, out);
    const auto& starts = Recorder().starts;
    if (c.start) {
        ASSERT_EQ(1u, starts.size());
        EXPECT_EQ(*c.start, starts[0].startPos);
        EXPECT_EQ(*c.start, starts[0].resumePos);
        EXPECT_EQ(c.suspended, starts[0].suspended);
    } else {
        EXPECT_TRUE(starts.empty());
    }

    std::vector<std::wstring> expected;
    // Operation is asked, first, only when the command's low 32 bits are zero: 1<<32 still asks
    // it, while 202 does not.
    if ((c.command & 0xFFFFFFFFu) == 0)
        expected.push_back(L"Operation");
    for (const wchar_t* name : {L"BackgroundColor", L"SetMaxVideoBufferSize", L"SetCritVideoBufferSize",
                                L"StartSuspended", L"SetSeekPosition", L"SetCurrentTime"})
        expected.push_back(name);
    std::vector<std::wstring> asked;
    for (const FakeCmdParams::Call& call : params->Calls()) {
        asked.push_back(call.name);
        // Operation is asked with argument -1, every other name with 0.
        EXPECT_EQ(call.name == L"Operation" ? -1 : 0, call.arg);
    }
    EXPECT_EQ(expected, asked);
    // Back to the test's single reference: the control let go of what it took.
    EXPECT_EQ(1u, params->RefCount());
    params->Release();
}

using P = std::map<std::wstring, FakeCmdParams::Value>;

// The cases show 202 as the start command, taken from the command's low 32 bits or, when those are
// zero, from Operation; a nonzero command such as 5 wins over Operation. With a seekable source a
// seek position of 0.5 starts at 0.0 while 1.0 is kept; unseekable or without a source, 0.5 stays.
// SetCurrentTime wins over SetSeekPosition, NaN and both infinities start at 0.0, and a value of
// another type is not read.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTableTest,
    ::testing::Values(
        CommandCase{"StartNoParameters", 202, {}, Source::Seekable, 0.0},
        CommandCase{"OperationNamesIt", 0, P{{L"Operation", ULONGLONG{202}}, {L"SetSeekPosition", 0.5}},
                    Source::Seekable, 0.0},
        CommandCase{"UnseekableKeepsPosition", 0, P{{L"Operation", ULONGLONG{202}}, {L"SetSeekPosition", 0.5}},
                    Source::Unseekable, 0.5},
        CommandCase{"OneIsKept", 202, P{{L"SetSeekPosition", 1.0}}, Source::Seekable, 1.0},
        CommandCase{"NoSourceKeepsPosition", 202, P{{L"SetSeekPosition", 0.5}}, Source::None, 0.5},
        CommandCase{"CurrentTimeWins", 202, P{{L"SetSeekPosition", 5000.0}, {L"SetCurrentTime", 7000.0}},
                    Source::Seekable, 7000.0},
        CommandCase{"CallsOwnCommandWins", 5, P{{L"Operation", ULONGLONG{202}}}, Source::Seekable, std::nullopt},
        CommandCase{"HighBitsIgnored", (ULONGLONG{3} << 32) | 202, {}, Source::Seekable, 0.0},
        CommandCase{"OperationHighBitsIgnored", 0, P{{L"Operation", (ULONGLONG{7} << 32) | 202}}, Source::Seekable,
                    0.0},
        CommandCase{"HighBitsOnlyAsksOperation", ULONGLONG{1} << 32, P{{L"Operation", ULONGLONG{202}}},
                    Source::Seekable, 0.0},
        CommandCase{"NothingNamed", 0, {}, Source::Seekable, std::nullopt},
        CommandCase{"OtherCommand", 203, {}, Source::Seekable, std::nullopt},
        CommandCase{"Suspended", 202, P{{L"StartSuspended", VARIANT_BOOL{VARIANT_TRUE}}, {L"SetSeekPosition", 2000.0}},
                    Source::Seekable, 2000.0, VARIANT_TRUE},
        CommandCase{"NaNIsZero", 202, P{{L"SetSeekPosition", kNaN}}, Source::Unseekable, 0.0},
        CommandCase{"InfinityIsZero", 202, P{{L"SetCurrentTime", kInf}}, Source::Seekable, 0.0},
        CommandCase{"MinusInfinityIsZero", 202, P{{L"SetCurrentTime", -kInf}}, Source::Unseekable, 0.0},
        CommandCase{"OtherTypeNotRead", 202, P{{L"SetSeekPosition", 5}}, Source::Unseekable, 0.0}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(CommandTest, ConfigurationLastsUntilGivenAgain)
{
    CTarvex5& control = *Impl(m_control);
    EXPECT_EQ(0u, ControlTestAccess::Background(control));
    // 7 and 4 are the marks a new control has.
    EXPECT_EQ(7, ControlTestAccess::MaxVideoBuffer(control));
    EXPECT_EQ(4, ControlTestAccess::CritVideoBuffer(control));

    FakeCmdParams* params = FakeCmdParams::Create(
        {{L"BackgroundColor", DWORD{0x00336699}}, {L"SetMaxVideoBufferSize", 12}, {L"SetCritVideoBufferSize", -3}});
    EXPECT_EQ(S_OK, m_control->SendCommandEx(0, params, nullptr));
    params->Release();
    EXPECT_EQ(0x00336699u, ControlTestAccess::Background(control));
    EXPECT_EQ(12, ControlTestAccess::MaxVideoBuffer(control));
    EXPECT_EQ(-3, ControlTestAccess::CritVideoBuffer(control)); // taken as given

    FakeCmdParams* other = FakeCmdParams::Create({{L"SetMaxVideoBufferSize", 9}});
    EXPECT_EQ(S_OK, m_control->SendCommandEx(0, other, nullptr));
    other->Release();
    // Names not given keep their last values: only the maximum changes, to 9.
    EXPECT_EQ(0x00336699u, ControlTestAccess::Background(control));
    EXPECT_EQ(9, ControlTestAccess::MaxVideoBuffer(control));
    EXPECT_EQ(-3, ControlTestAccess::CritVideoBuffer(control));
    // Command 0 with no Operation never starts.
    EXPECT_TRUE(Recorder().starts.empty());
}

// A null object and one that is no parameter object: nothing is read, 202
// starts at 0.0, and the object is let go.
TEST_F(CommandTest, NoParameterObjectStartsAtZero)
{
    EXPECT_EQ(S_OK, m_control->SendCommandEx(202, nullptr, nullptr));

    class Plain : public FakeUnknown<IUnknown>
    {
    public:
        Plain() : FakeUnknown(IID_IUnknown, nullptr) {}
    };
    auto* plain = new Plain;
    EXPECT_EQ(S_OK, m_control->SendCommandEx(202, plain, nullptr));
    // The control must give back every reference it took to the object, leaving the test's 1.
    EXPECT_EQ(1u, plain->RefCount());
    plain->Release();

    const auto& starts = Recorder().starts;
    ASSERT_EQ(2u, starts.size());
    for (const auto& start : starts) {
        EXPECT_EQ(0.0, start.startPos);
        EXPECT_EQ(VARIANT_FALSE, start.suspended);
    }
}

// --- Names as BSTRs: each freed; one that cannot be made fails the call ---

LONG g_allocs = 0;
LONG g_frees = 0;
LONG g_failAt = -1; // the allocation that fails, counted from 0; -1 none
using SysAllocStringFn = BSTR(WINAPI*)(const OLECHAR*);
using SysFreeStringFn = void(WINAPI*)(BSTR);
SysAllocStringFn g_sysAlloc = nullptr;
SysFreeStringFn g_sysFree = nullptr;

BSTR WINAPI CountingSysAllocString(const OLECHAR* text)
{
    // InterlockedIncrement gives the count after this call, so minus one is this call's index:
    // with g_failAt 2 the third allocation returns null, and the rest go through.
    if (InterlockedIncrement(&g_allocs) - 1 == g_failAt)
        return nullptr;
    return g_sysAlloc(text);
}

void WINAPI CountingSysFreeString(BSTR text)
{
    // Only non-null strings are counted, so g_frees matches the names actually made; every call
    // still reaches the real function.
    if (text)
        InterlockedIncrement(&g_frees);
    g_sysFree(text);
}

TEST_F(CommandTest, NameThatCannotBeMadeKeepsWhatWasRead)
{
    ImportPatch alloc("oleaut32.dll", "SysAllocString", reinterpret_cast<void*>(&CountingSysAllocString));
    ImportPatch release("oleaut32.dll", "SysFreeString", reinterpret_cast<void*>(&CountingSysFreeString));
    ASSERT_TRUE(alloc.Found() && release.Found());
    // Original gives the functions the counters pass through to.
    g_sysAlloc = reinterpret_cast<SysAllocStringFn>(alloc.Original());
    g_sysFree = reinterpret_cast<SysFreeStringFn>(release.Original());
    const std::map<std::wstring, FakeCmdParams::Value> values = {{L"Operation", ULONGLONG{202}},
                                                                 {L"BackgroundColor", DWORD{0x00112233}},
                                                                 {L"SetMaxVideoBufferSize", 11},
                                                                 {L"SetCritVideoBufferSize", 5}};
    CTarvex5& control = *Impl(m_control);

    // The third name ("SetMaxVideoBufferSize") cannot be made: the colour
    // read before stays, the marks are not read, and nothing starts.
    g_allocs = g_frees = 0;
    g_failAt = 2;
    FakeCmdParams* params = FakeCmdParams::Create(values);
    // The name that could not be made makes the whole call answer E_OUTOFMEMORY.
    EXPECT_EQ(E_OUTOFMEMORY, m_control->SendCommandEx(0, params, nullptr));
    g_failAt = -1;
    // Two names were made, Operation and BackgroundColor, and both were freed.
    EXPECT_EQ(2, g_frees);
    // The parameter object was asked only for the two names that existed as BSTRs.
    EXPECT_EQ(2u, params->Calls().size());
    EXPECT_EQ(1u, params->RefCount());
    params->Release();
    EXPECT_EQ(0x00112233u, ControlTestAccess::Background(control));
    EXPECT_EQ(7, ControlTestAccess::MaxVideoBuffer(control));
    EXPECT_EQ(4, ControlTestAccess::CritVideoBuffer(control));
    EXPECT_TRUE(Recorder().starts.empty());

    // Again with every name made: each is freed, seven with "Operation".
    g_allocs = g_frees = 0;
    params = FakeCmdParams::Create(values);
    EXPECT_EQ(S_OK, m_control->SendCommandEx(0, params, nullptr));
    EXPECT_EQ(7, g_allocs);
    EXPECT_EQ(7, g_frees);
    EXPECT_EQ(1u, params->RefCount());
    params->Release();
    EXPECT_EQ(11, ControlTestAccess::MaxVideoBuffer(control));
    EXPECT_EQ(5, ControlTestAccess::CritVideoBuffer(control));
    // Operation 202 in the values makes this run start once.
    EXPECT_EQ(1u, Recorder().starts.size());
}

} // namespace
