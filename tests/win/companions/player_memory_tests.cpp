#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/AudioFormat.h"
#include "companions/Quenda5.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/companions/FailingNew.h"
#include "tests/win/companions/Fakes.h"
#include "tests/win/support/ImportPatch.h"
#include "tests/win/support/TestSupport.h"

// The audio player when memory runs out, one allocation after another: every
// call fails cleanly or succeeds, and every chunk comes back exactly once.

namespace {

constexpr long kMostAllocations = 64;

// A player holding chunks already played (for the call under test to
// collect) and chunks still to play (for a stop to drop). Its event thread
// is held inside the first start event, so that it moves none of them
// itself. The chunks go in while stopped: played during the hand-over, a
// short one would be collected by the next one's AddSample instead.
class HeldPlayer
{
public:
    // Hands over the first `count` chunks.
    HeldPlayer(const std::vector<std::unique_ptr<FakeChunk>>& chunks, size_t count)
        : m_entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        EXPECT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CQuenda5>(nullptr, IID_IQuenda5, reinterpret_cast<void**>(&player)));
        m_sink.onEvent = [this](DISPID id) {
            if (id == kDispOnStarted && WaitForSingleObject(m_entered, 0) != WAIT_OBJECT_0) {
                SetEvent(m_entered);
                WaitForSingleObject(m_release, kTestBoundMs);
            }
        };
        zav::CComPtr<IConnectionPointContainer> container;
        container.QueryFrom(player, IID_IConnectionPointContainer);
        container->FindConnectionPoint(DIID__IQuenda5Events, &m_point);
        m_point->Advise(static_cast<IDispatch*>(&m_sink), &m_cookie);
        player->Start();
        WaitForSingleObject(m_entered, kTestBoundMs);
        player->Stop();
        for (size_t i = 0; i < count; ++i)
            player->AddSample(chunks[i].get());
        player->Start();
        Sleep(30); // the short chunks have played
    }
    ~HeldPlayer()
    {
        LetGo();
        player.Release();
        CloseHandle(m_entered);
        CloseHandle(m_release);
    }
    // Lets the event thread go on, and the sink go.
    void LetGo()
    {
        SetEvent(m_release);
        if (m_point) {
            m_point->Unadvise(m_cookie);
            m_point.Release();
        }
    }
    zav::CComPtr<IQuenda5> player;

private:
    HANDLE m_entered;
    HANDLE m_release;
    RecordingSink m_sink{DIID__IQuenda5Events};
    zav::CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

struct MemoryCase
{
    const char* name;
    std::function<HRESULT(HeldPlayer&, FakeChunk& extra)> call;
    bool allocates; // the call must make room for something
};

class PlayerMemoryTest : public ::testing::TestWithParam<MemoryCase>
{
};

TEST_P(PlayerMemoryTest, EveryFailingAllocationLeavesEveryChunkReleasedOnce)
{
    const MemoryCase& c = GetParam();
    int failures = 0;
    for (long k = 0; k < kMostAllocations; ++k) {
        std::vector<std::unique_ptr<FakeChunk>> chunks;
        for (double ms : {1.0, 1.0, 1.0, 1.0, 60000.0, 60000.0, 10.0})
            chunks.push_back(std::make_unique<FakeChunk>(ms));
        FakeChunk& extra = *chunks.back(); // handed over by the call under test
        bool reached = false;
        {
            HeldPlayer held(chunks, chunks.size() - 1);
            HRESULT hr = S_OK;
            {
                FailingNew failing(k);
                hr = c.call(held, extra);
                reached = failing.Reached();
            }
            EXPECT_TRUE(hr == S_OK || hr == S_FALSE || hr == E_FAIL || hr == E_OUTOFMEMORY)
                << "allocation " << k << ": " << std::hex << hr;
            if (reached)
                ++failures;
        }
        // The player is gone once the module is unlocked.
        EXPECT_TRUE(Eventually([&] { return zav::CDllModule::Current()->GetLockCount() == 0; }));
        for (size_t i = 0; i < chunks.size(); ++i)
            EXPECT_EQ(0, chunks[i]->Refs()) << "chunk " << i << ", allocation " << k;
        if (!reached)
            break;
    }
    if (c.allocates)
        EXPECT_GT(failures, 0) << "no allocation was made to fail";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PlayerMemoryTest,
    ::testing::Values(
        MemoryCase{"Start", [](HeldPlayer& h, FakeChunk&) { return h.player->Start(); }, false},
        MemoryCase{"Stop", [](HeldPlayer& h, FakeChunk&) { return h.player->Stop(); }, true},
        MemoryCase{"AddSample", [](HeldPlayer& h, FakeChunk& extra) { return h.player->AddSample(&extra); }, true},
        MemoryCase{"GetQueuedTime",
                   [](HeldPlayer& h, FakeChunk&) {
                       double ms = 0.0;
                       return h.player->GetQueuedTime(&ms);
                   },
                   true},
        MemoryCase{"GetCompletedCount",
                   [](HeldPlayer& h, FakeChunk&) {
                       LONGLONG n = 0;
                       return h.player->GetCompletedCount(&n);
                   },
                   true},
        MemoryCase{"Release",
                   [](HeldPlayer& h, FakeChunk&) {
                       h.LetGo();
                       h.player.Release();
                       return S_OK;
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// The device is a stand-in: each open hands out a handle of its own, and
// every handle must come back to waveOutClose.
LONG g_opened = 0;
LONG g_closed = 0;

MMRESULT WINAPI OpenStandIn(LPHWAVEOUT handle, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD)
{
    *handle = reinterpret_cast<HWAVEOUT>(static_cast<ULONG_PTR>(0x5a000 + InterlockedIncrement(&g_opened)));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI CloseStandIn(HWAVEOUT)
{
    InterlockedIncrement(&g_closed);
    return MMSYSERR_NOERROR;
}

TEST(PlayerDeviceMemoryTest, AnOutputThatCannotBeMadeClosesItsDevice)
{
    ImportPatch open("winmm.dll", "waveOutOpen", reinterpret_cast<void*>(&OpenStandIn));
    ImportPatch close("winmm.dll", "waveOutClose", reinterpret_cast<void*>(&CloseStandIn));
    ASSERT_TRUE(open.Found() && close.Found());
    int failures = 0;
    for (long k = 0; k < kMostAllocations; ++k) {
        zav::CComPtr<IQuenda5> player;
        ASSERT_HRESULT_SUCCEEDED(
            zav::CreateComObject<CQuenda5>(nullptr, IID_IQuenda5, reinterpret_cast<void**>(&player)));
        zav::CComPtr<IUnknown> format;
        ASSERT_HRESULT_SUCCEEDED(CAudioFormat::Create({8000, 2, 16}, &format));
        bool reached = false;
        {
            FailingNew failing(k);
            const HRESULT hr = player->SetAudioFormat(format);
            reached = failing.Reached();
            EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << std::hex << hr;
        }
        player.Release();
        EXPECT_EQ(g_opened, g_closed) << "allocation " << k;
        failures += reached;
        if (!reached)
            break;
    }
    EXPECT_GT(g_opened, 0);
    EXPECT_GT(failures, 0);
}

} // namespace
