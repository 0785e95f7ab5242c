#pragma once

#include "engine/MediaQueue.h"

#include "FakeAudioPlayer.h"
#include "FakeSampleSource.h"
#include "FakeVideoSample.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Generous bound for anything that must happen "soon" on a shared machine.
constexpr DWORD kSoonMs = 10000;
// How long a thing that must not happen is given to happen anyway: several
// reader cycles (20 to 50 ms each).
constexpr DWORD kQuietMs = 200;

// Polls pred every few ms; false if it has not held within dwBoundMs.
bool WaitUntil(const std::function<bool()>& pred, DWORD dwBoundMs = kSoonMs);

// A Win32 thread running one function, for "should block / should unblock"
// checks. The destructor joins without a bound.
class TestThread
{
public:
    explicit TestThread(std::function<void()> body);
    ~TestThread();
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    bool Join(DWORD dwBoundMs);

private:
    static unsigned __stdcall Proc(void* p);

    std::function<void()> m_body;
    HANDLE m_hThread;
};

// One queue with a fake source and a fake player, both handed to it. Every
// test ends with the queue destroyed and every fake released.
class QueueTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Recreates the queue with this bound on the readers' stop.
    void MakeQueue(DWORD dwReaderStopTimeout = CMediaQueue::kReaderStopTimeout);

    // Takes every queued frame, oldest first, by its source index. Only for a
    // stream that has ended, or the reader refills behind it.
    std::vector<int> TakeFrameIndices();

    std::shared_ptr<FakeLiveCount> m_live = std::make_shared<FakeLiveCount>();
    FakeSampleSource* m_source = nullptr;
    FakeAudioPlayer* m_player = nullptr;
    std::optional<CMediaQueue> m_queue;
};
