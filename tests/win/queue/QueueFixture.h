#pragma once

#include "engine/MediaQueue.h"

#include "tests/win/fakes/FakeAudioPlayer.h"
#include "tests/win/fakes/FakeSampleSource.h"
#include "tests/win/fakes/FakeVideoSample.h"
#include "tests/win/support/ScopedApartment.h"
#include "tests/win/support/TestSupport.h"
#include "tests/win/support/TestThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Generous bound for anything that must happen "soon" on a shared machine.
constexpr DWORD kSoonMs = 10000;
// How long a thing that must not happen is given to happen anyway: several
// reader cycles (20 to 50 ms each).
constexpr DWORD kQuietMs = 200;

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

    ScopedApartment m_apartment;
    std::shared_ptr<FakeLiveCount> m_live = std::make_shared<FakeLiveCount>();
    FakeSampleSource* m_source = nullptr;
    FakeAudioPlayer* m_player = nullptr;
    std::optional<CMediaQueue> m_queue;
};
