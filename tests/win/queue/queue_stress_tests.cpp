// Random interleavings of everything the control and the playback thread
// do to the queue, from three threads at once.
#include "tests/win/queue/QueueFixture.h"

#include <random>

namespace {

// The control loop below stops after kCycles cycles or once kBudgetMs of tick count has passed,
// whichever comes first, so a slow machine still ends in bounded time.
constexpr int kCycles = 300;
constexpr DWORD kBudgetMs = 4000;

TEST_F(QueueTest, SurvivesRandomRunsSeeksAndStopsFromSeveralThreads)
{
    // The seed differs on each run, and SCOPED_TRACE prints it with any failure; the three
    // generators are seeded seed, seed + 1 and seed + 2, so each thread's sequence of choices
    // follows from it.
    const unsigned seed = static_cast<unsigned>(::GetTickCount64());
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    m_source->SetVideo(60, 0.0, 20.0);
    m_source->SetAudio(60);
    m_source->RefuseVideoAt(7);
    m_player->SetQueuedTime(0.0);
    m_player->Start();

    std::atomic<bool> bQuit{false};
    // The consumer does the playback thread's part; bQuit is its abort flag, so a wait still
    // blocked when the test ends returns instead of holding up the join.
    TestThread consumer([&] {
        std::mt19937 rng(seed + 1);
        while (!bQuit.load()) {
            const unsigned r = rng();
            if (m_queue->WaitVideo(1 + r % 4, &bQuit)) {
                m_queue->PeekVideoFrame();
                m_queue->PopVideoFrame();
            }
            if (r % 5 == 0)
                m_queue->WaitAudio(2, &bQuit);
            if (r % 7 == 0)
                m_queue->SkipVideo(r % 90);
            m_queue->FeedAudio(r % 3 == 0);
            if (r % 11 == 0) {
                CMediaQueue::CAudioHold hold(*m_queue);
                m_queue->FeedAudioOnce(hold);
            }
        }
    });
    // Stops land every 0 to 3 ms, in the middle of the control thread's starts, seeks and state
    // changes.
    TestThread stopper([&] {
        std::mt19937 rng(seed + 2);
        while (!bQuit.load()) {
            ::Sleep(rng() % 4);
            m_queue->Stop();
        }
    });

    std::mt19937 rng(seed);
    const ULONGLONG tEnd = ::GetTickCount64() + kBudgetMs;
    int nCycles = 0;
    for (; nCycles < kCycles && ::GetTickCount64() < tEnd; ++nCycles) {
        const unsigned r = rng();
        switch (r % 6) {
        case 0:
        case 1:
            // Every argument comes from bits of r: a position of 0 to 1499, a second flag set by
            // bit 4 or bit 5, a third flag equal to bit 5 (so the third is set only when the
            // second is), a fourth value of -1 to 7 and a fifth of 0 to 5.
            m_queue->Start((r >> 8) % 1500, (r >> 4) & 1 || (r >> 5) & 1, (r >> 5) & 1,
                           static_cast<int>((r >> 12) % 9) - 1, static_cast<int>((r >> 16) % 6));
            break;
        case 2:
            m_queue->Stop();
            break;
        case 3:
            m_queue->Seek((r >> 8) % 1500);
            break;
        case 4:
            m_queue->SeekVideo((r >> 8) % 1500);
            break;
        default:
            // (r >> 8) % 3 yields 0, 1 or 2, cast straight to PlayState.
            m_queue->SetState(static_cast<PlayState>((r >> 8) % 3));
            break;
        }
        ::Sleep((r >> 20) % 3);
    }
    bQuit.store(true);
    ASSERT_TRUE(consumer.Join(kSoonMs));
    ASSERT_TRUE(stopper.Join(kSoonMs));
    // Both threads have joined, so this last Stop runs alone and leaves both queues empty before
    // their counts are checked.
    m_queue->Stop();
    EXPECT_GE(nCycles, 50) << "too few cycles to mean anything";
    EXPECT_EQ(m_queue->GetVideoCount(), 0);
    EXPECT_EQ(m_queue->GetAudioCount(), 0);
    m_player->Stop();
    // The fixture checks overlaps, reads past the end and every count.
}

} // namespace
